import { batch, effect, signal } from "@preact/signals";
import {
  allOff,
  clone,
  defaultEffectSettings,
  type EffectSettings,
} from "../../constants/effect-settings";
import { logFailure } from "../../log/log-failure";
import type { PlayerState } from "../../player/player-state";
import {
  DEFAULT_NAVIGATION,
  type ModeId,
  type NavigationRecord,
  normalizeNavigation,
  type Overlay,
} from "../model/navigation";
import { SLEEP_SOURCE_MODE } from "../model/sleep";
import { showAndStore, shownSignal } from "../model/stored-change";
import { isVisualizerStyle, type VisualizerStyle } from "../visualizer/styles";
import type { CrossfadeConfig, WindowItems } from "./settings-items";
import { createThemeStore, type ThemeRoot } from "./theme-store";

/** What the window needs of the player. */
export interface WindowPlayer {
  getState(): PlayerState;
  subscribe(listener: (state: PlayerState) => void): () => void;
  setVolume(volume: number): void;
  toggleMute(): void;
  setEffects(settings: EffectSettings): void;
  setSleepTimer(targetTime: number, durationMinutes: number | null, mode: string): Promise<void>;
  cancelSleepTimer(): Promise<void>;
}

export interface MainWindowDeps {
  player: WindowPlayer;
  items: WindowItems;
  root: ThemeRoot;
  /** Modes whose views exist in this build; a stored mode outside them opens the first. */
  modes: readonly ModeId[];
  refreshManifests(): Promise<unknown>;
  restoreActivePreset(): Promise<{ settings: EffectSettings } | null>;
  now?: () => number;
}

export const MANIFEST_REFRESH_MS = 720 * 60_000;

export function createMainWindow(deps: MainWindowDeps) {
  const { player, items } = deps;
  const now = deps.now ?? Date.now;

  const playerState = signal<PlayerState>(player.getState());
  const clock = signal(now());
  const nav = signal<NavigationRecord>({ ...DEFAULT_NAVIGATION });
  const effectSettings = signal<EffectSettings>(defaultEffectSettings());
  const powerOn = signal(true);
  const crossfade = signal({ enabled: false, durationMs: 3000 });
  const theme = createThemeStore(items.theme, deps.root);
  const visualizerStyle = signal<VisualizerStyle>("wave");
  const ready = signal(false);

  const disposers: (() => void)[] = [];

  function storeNavigation(): void {
    void items.navigation
      .setValue({ ...nav.value })
      .catch(logFailure("[settings]", "storing the navigation"));
  }

  /** Changes navigation fields; the normalised record is applied and stored. */
  function navigate(patch: Partial<NavigationRecord>): void {
    const next = normalizeNavigation({ ...nav.value, ...patch });
    if (!deps.modes.includes(next.mode)) next.mode = deps.modes[0] ?? "radio";
    nav.value = next;
    storeNavigation();
  }

  function chooseMode(mode: ModeId): void {
    if (mode === "ambient" || mode === "pomodoro") navigate({ mode, overlayView: mode });
    else navigate({ mode, overlayView: null });
  }

  /** Pressed again, an overlay button returns to the mode's own overlay, if it has one. */
  function toggleOverlay(overlay: "settings" | "sleep"): void {
    const { mode, overlayView } = nav.value;
    if (overlayView !== overlay) {
      navigate({ overlayView: overlay });
      return;
    }
    const modeOverlay: Overlay | null = mode === "ambient" || mode === "pomodoro" ? mode : null;
    navigate({ overlayView: modeOverlay });
  }

  function editEffects(settings: EffectSettings): void {
    effectSettings.value = clone(settings);
  }

  function setPower(on: boolean): void {
    powerOn.value = on;
    void items.effectsPowerOn
      .setValue(on)
      .catch(logFailure("[settings]", "storing the effects power"));
  }

  /** The switch is nothing but its stored value: a refused write puts it back. */
  function setCrossfade(enabled: boolean): Promise<void> {
    return showAndStore(
      shownSignal(crossfade),
      { ...crossfade.value, enabled },
      (config) => items.crossfade.setValue(config),
      "[settings]",
      "storing the crossfade switch",
    );
  }

  function setVisualizerStyle(style: VisualizerStyle): void {
    visualizerStyle.value = style;
    void items.visualizerPrefs
      .setValue({ style })
      .catch(logFailure("[settings]", "storing the visualizer style"));
  }

  async function sleepFor(minutes: number): Promise<void> {
    await player.setSleepTimer(now() + minutes * 60_000, minutes, SLEEP_SOURCE_MODE);
  }

  async function sleepUntil(targetTime: number): Promise<void> {
    await player.setSleepTimer(targetTime, null, SLEEP_SOURCE_MODE);
  }

  async function cancelSleep(): Promise<void> {
    await player.cancelSleepTimer();
  }

  function watchPlayer(): void {
    let previous: PlayerState | null = null;
    disposers.push(
      player.subscribe((state) => {
        const before = previous;
        previous = state;
        // Countdowns start from the moment of the change, not from the last tick.
        batch(() => {
          clock.value = now();
          playerState.value = state;
        });
        if (before) {
          // Volume and mute are in effect at once; only the next start would miss them.
          if (state.volume !== before.volume) {
            void items.volume
              .setValue(state.volume)
              .catch(logFailure("[settings]", "storing the volume"));
          }
          if (state.isMuted !== before.isMuted) {
            void items.isMuted
              .setValue(state.isMuted)
              .catch(logFailure("[settings]", "storing the mute"));
          }
          if (before.sleepTimer && !state.sleepTimer && nav.value.sleepInputMode !== "duration") {
            navigate({ sleepInputMode: "duration" });
          }
        }
      }),
    );
  }

  /** The one-time duties of opening the window; resolves when the stored state is applied. */
  async function open(): Promise<void> {
    watchPlayer();
    // A failed refresh keeps what was stored and shows nothing.
    const refreshManifests = () =>
      void deps.refreshManifests().catch(logFailure("[config]", "refreshing the manifests"));
    refreshManifests();
    const refresh = setInterval(refreshManifests, MANIFEST_REFRESH_MS);
    const tick = setInterval(() => {
      clock.value = now();
    }, 1000);
    disposers.push(
      () => clearInterval(refresh),
      () => clearInterval(tick),
    );

    // An unreadable setting opens at its default.
    const read = <T>(item: { getValue(): Promise<T> }, what: string, fallback: T) =>
      item.getValue().catch(logFailure("[settings]", `reading the ${what}`, fallback));
    powerOn.value = (await read(items.effectsPowerOn, "effects power", true)) !== false;
    const [volume, muted] = await Promise.all([
      read(items.volume, "volume", 0.7),
      read(items.isMuted, "mute", false),
    ]);
    player.setVolume(typeof volume === "number" ? volume : 0.7);
    if (muted === true && !player.getState().isMuted) player.toggleMute();

    const stored = await read(items.navigation, "navigation", null);
    const record = normalizeNavigation(stored);
    if (!deps.modes.includes(record.mode)) record.mode = deps.modes[0] ?? "radio";
    nav.value = record;

    const storedCrossfade = await read<CrossfadeConfig | null>(
      items.crossfade,
      "crossfade switch",
      null,
    );
    if (storedCrossfade && typeof storedCrossfade.enabled === "boolean") {
      crossfade.value = {
        enabled: storedCrossfade.enabled,
        durationMs:
          typeof storedCrossfade.durationMs === "number" ? storedCrossfade.durationMs : 3000,
      };
    }

    const prefs = await read<{ style: VisualizerStyle } | null>(
      items.visualizerPrefs,
      "visualizer style",
      null,
    );
    if (isVisualizerStyle(prefs?.style)) visualizerStyle.value = prefs.style;

    const sendEffects = () =>
      player.setEffects(powerOn.value ? effectSettings.value : allOff(effectSettings.value));
    const preset = await deps
      .restoreActivePreset()
      .catch(logFailure("[presets]", "restoring the active preset", null));
    if (preset) {
      effectSettings.value = clone(preset.settings);
      sendEffects();
    }

    // From here on, every change of the settings or the power reaches the player.
    let first = true;
    disposers.push(
      effect(() => {
        void effectSettings.value;
        void powerOn.value;
        if (first) {
          first = false;
          return;
        }
        sendEffects();
      }),
    );

    await theme.init();
    batch(() => {
      clock.value = now();
      ready.value = true;
    });
  }

  function close(): void {
    for (const dispose of disposers.splice(0)) dispose();
  }

  return {
    playerState,
    clock,
    nav,
    effectSettings,
    powerOn,
    crossfade,
    theme,
    visualizerStyle,
    ready,
    open,
    close,
    navigate,
    chooseMode,
    toggleOverlay,
    editEffects,
    setPower,
    setCrossfade,
    setVisualizerStyle,
    sleepFor,
    sleepUntil,
    cancelSleep,
  };
}

export type MainWindow = ReturnType<typeof createMainWindow>;
