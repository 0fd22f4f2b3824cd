import type { EffectSettings } from "../../constants/effect-settings";
import type { HostEventMap } from "../../host";
import type { TrayIconImage, TrayMenuEntry } from "../../host/tray";
import type { MessagingPlayer } from "../../init-shared/message-controller";
import { logFailure } from "../../log/log-failure";
import type { PlayerState } from "../../player/player-state";
import { buildTrayMenu, type TrayPreset, type TrayStation } from "./tray-menu";

/** What the tray's entries do to the player, directly. */
export type TrayPlayer = Pick<
  MessagingPlayer,
  "getState" | "subscribe" | "playStation" | "pause" | "resume" | "stop"
> & { stopSystemCapture(): Promise<void> };

export interface TrayDeps {
  player: TrayPlayer;
  tray: {
    find(): Promise<string | null>;
    setMenu(id: string, items: readonly TrayMenuEntry[]): Promise<void>;
    setIcon(id: string, image: TrayIconImage): Promise<void>;
    onItem(handler: (payload: HostEventMap["tray-menu-item"]) => void): () => void;
  };
  autostart: {
    isEnabled(): Promise<boolean>;
    enable(): Promise<void>;
    disable(): Promise<void>;
  };
  builtInStations: readonly TrayStation[];
  favoriteStationIds(): Promise<string[]>;
  activePresetId(): Promise<string | null>;
  presetShortlist(activeId: string | null): Promise<TrayPreset[]>;
  /** Makes the preset active; its settings, or null when it is gone. */
  selectPreset(id: string): Promise<EffectSettings | null>;
  /** The main window takes a chosen preset's settings as the ones being edited. */
  presetChosen(settings: EffectSettings): void;
  paintIcon(theme: string): TrayIconImage | null;
  setTimeout?: (run: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

export const TRAY_REBUILD_DELAY_MS = 300;

const shownKey = (s: PlayerState) => `${s.status}|${s.currentStationId}|${s.systemCaptureActive}`;

/** The tray's full menu and themed icon, kept up to date while the main window is open. */
export function createTray(deps: TrayDeps) {
  const { player } = deps;
  const later = deps.setTimeout ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const cancel = deps.clearTimeout ?? ((h: unknown) => clearTimeout(h as number));
  let trayId: string | null = null;
  let pending: unknown = null;
  const disposers: (() => void)[] = [];

  async function rebuild(): Promise<void> {
    if (!trayId) return;
    const state = player.getState();
    const [favorites, activeId, autostart] = await Promise.all([
      deps
        .favoriteStationIds()
        .catch(logFailure("[tray]", "reading the favourites", [] as string[])),
      deps.activePresetId().catch(logFailure("[tray]", "reading the active preset", null)),
      // A failed query shows the entry unchecked.
      deps.autostart.isEnabled().catch(() => false),
    ]);
    const presets = await deps
      .presetShortlist(activeId)
      .catch(logFailure("[tray]", "listing the presets", [] as TrayPreset[]));
    const menu = buildTrayMenu({
      status: state.status,
      currentStationId: state.currentStationId,
      systemCaptureActive: state.systemCaptureActive,
      systemCaptureTargetName: state.systemCaptureTargetName,
      favoriteStationIds: favorites,
      builtInStations: deps.builtInStations,
      presets,
      autostart,
    });
    await deps.tray.setMenu(trayId, menu);
  }

  const rebuildLogged = () => rebuild().catch(logFailure("[tray]", "rebuilding the menu"));

  async function toggleAutostart(): Promise<void> {
    try {
      if (await deps.autostart.isEnabled()) await deps.autostart.disable();
      else await deps.autostart.enable();
    } catch (error) {
      console.error("Failed to toggle autostart:", error);
      return;
    }
    await rebuildLogged();
  }

  async function choosePreset(id: string): Promise<void> {
    const settings = await deps.selectPreset(id);
    if (settings) deps.presetChosen(settings);
    await rebuildLogged();
  }

  function chosen({ id }: { id: string }): void {
    const run = (what: string, step: Promise<unknown> | undefined) =>
      void step?.catch(logFailure("[tray]", what));
    if (id.startsWith("station:")) run("playing a station", player.playStation(id.slice(8)));
    else if (id.startsWith("preset:")) run("choosing a preset", choosePreset(id.slice(7)));
    else if (id === "play-pause") {
      if (player.getState().status === "playing") player.pause();
      else run("resuming", player.resume());
    } else if (id === "stop") player.stop();
    else if (id === "stop-capture") run("stopping the capture", player.stopSystemCapture());
    else if (id === "autostart") run("toggling launch at login", toggleAutostart());
  }

  function watchPlayer(): void {
    let key = shownKey(player.getState());
    disposers.push(
      player.subscribe((state) => {
        const next = shownKey(state);
        if (next === key) return;
        key = next;
        // A newer change replaces the pending rebuild.
        if (pending !== null) cancel(pending);
        pending = later(() => {
          pending = null;
          void rebuildLogged();
        }, TRAY_REBUILD_DELAY_MS);
      }),
      () => {
        if (pending !== null) cancel(pending);
        pending = null;
      },
    );
  }

  async function paint(theme: string): Promise<void> {
    if (!trayId) return;
    const image = deps.paintIcon(theme);
    if (!image) return;
    await deps.tray.setIcon(trayId, image).catch(logFailure("[tray]", "painting the icon"));
  }

  return {
    /** Takes over the host's tray, if there is one: menu, icon in `theme`, and its entries. */
    async open(theme: string): Promise<void> {
      trayId = await deps.tray.find();
      if (!trayId) return;
      disposers.push(deps.tray.onItem(chosen));
      watchPlayer();
      await Promise.all([rebuildLogged(), paint(theme)]);
    },
    rebuild: rebuildLogged,
    paint,
    close(): void {
      for (const dispose of disposers.splice(0)) dispose();
    },
  };
}

export type Tray = ReturnType<typeof createTray>;
