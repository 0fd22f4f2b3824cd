import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMainWindow, type WindowPlayer } from "../../src/app/controllers/main-window";
import { createWindowItems } from "../../src/app/controllers/settings-items";
import { defaultEffectSettings, type EffectSettings } from "../../src/constants/effect-settings";
import { initialPlayerState, type PlayerState } from "../../src/player/player-state";
import { createStorage, initStorage, MemoryStore, resetStorageForTests } from "../../src/storage";

function fakePlayer() {
  const state = initialPlayerState();
  const listeners = new Set<(s: PlayerState) => void>();
  const log: string[] = [];
  const effects: EffectSettings[] = [];
  const notify = () => {
    for (const l of listeners) l({ ...state });
  };
  const player: WindowPlayer = {
    getState: () => ({ ...state }),
    subscribe(l) {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    setVolume(v) {
      log.push(`setVolume ${v}`);
      state.volume = v;
      notify();
    },
    toggleMute() {
      log.push("toggleMute");
      state.isMuted = !state.isMuted;
      notify();
    },
    setEffects(s) {
      effects.push(s);
    },
    async setSleepTimer(target, minutes, mode) {
      log.push(`setSleepTimer ${target} ${minutes} ${mode}`);
      state.sleepTimer = {
        targetTime: target,
        startedAt: 0,
        durationMinutes: minutes,
        sourceMode: mode,
        phase: "scheduled",
      };
      notify();
    },
    async cancelSleepTimer() {
      state.sleepTimer = null;
      notify();
    },
  };
  return { player, log, effects };
}

describe("main window", () => {
  let store: MemoryStore;
  let attribute = "";
  const make = (fake: ReturnType<typeof fakePlayer>, preset: EffectSettings | null = null) =>
    createMainWindow({
      player: fake.player,
      items: createWindowItems(),
      root: { setAttribute: (_, v) => (attribute = v) },
      modes: ["radio"],
      refreshManifests: async () => {},
      restoreActivePreset: async () => (preset ? { settings: preset } : null),
      now: () => 1_000_000,
    });

  beforeEach(() => {
    resetStorageForTests();
    store = new MemoryStore();
    initStorage(createStorage(store));
  });
  let win: ReturnType<typeof make> | null = null;
  afterEach(() => win?.close());

  it("restores volume before mute, the stored navigation and theme, and persists later changes", async () => {
    store.setItem("hushwave:volume", "0.3");
    store.setItem("hushwave:isMuted", "true");
    store.setItem("hushwave:hushwave-theme", '"azure"');
    store.setItem(
      "hushwave:popupViewState",
      JSON.stringify({
        mode: "gen",
        overlayView: "settings",
        settingsSubview: "bogus",
        radioSubview: "packs",
      }),
    );
    const fake = fakePlayer();
    win = make(fake);
    await win.open();
    expect(fake.log).toEqual(["setVolume 0.3", "toggleMute"]);
    expect(attribute).toBe("azure");
    // A mode without a view in this build opens the first one; bad fields become defaults.
    expect(win.nav.value).toMatchObject({
      mode: "radio",
      overlayView: "settings",
      settingsSubview: "themes",
      radioSubview: "packs",
    });
    expect(store.getItem("hushwave:popupViewState")).toContain('"mode":"gen"');

    fake.player.setVolume(0.55);
    fake.player.toggleMute();
    expect(store.getItem("hushwave:volume")).toBe("0.55");
    expect(store.getItem("hushwave:isMuted")).toBe("false");
    win.navigate({ radioSubview: "stations" });
    expect(JSON.parse(store.getItem("hushwave:popupViewState") ?? "{}")).toMatchObject({
      mode: "radio",
      radioSubview: "stations",
      settingsSubview: "themes",
    });
  });

  it("sends the restored preset, then every edit and power change, all off while powered down", async () => {
    const preset = defaultEffectSettings();
    preset.lowPass = { enabled: true, intensity: 34 };
    const fake = fakePlayer();
    win = make(fake, preset);
    await win.open();
    expect(fake.effects).toHaveLength(1);
    expect(fake.effects[0]?.lowPass).toEqual({ enabled: true, intensity: 34 });

    win.setPower(false);
    expect(fake.effects.at(-1)?.lowPass).toEqual({ enabled: false, intensity: 34 });
    expect(store.getItem("hushwave:effectsPowerOn")).toBe("false");
    win.setPower(true);
    expect(fake.effects.at(-1)?.lowPass).toEqual({ enabled: true, intensity: 34 });
    const edited = structuredClone(win.effectSettings.value);
    edited.reverb.enabled = true;
    win.editEffects(edited);
    expect(fake.effects.at(-1)?.reverb.enabled).toBe(true);
    expect(fake.effects).toHaveLength(4);
  });

  it("opens overlays and returns to the mode's own overlay when one is pressed again", async () => {
    win = make(fakePlayer());
    await win.open();
    win.toggleOverlay("settings");
    expect(win.nav.value.overlayView).toBe("settings");
    win.toggleOverlay("sleep");
    expect(win.nav.value.overlayView).toBe("sleep");
    win.toggleOverlay("sleep");
    expect(win.nav.value.overlayView).toBeNull();
    win.nav.value = { ...win.nav.value, mode: "ambient", overlayView: "settings" };
    win.toggleOverlay("settings");
    expect(win.nav.value.overlayView).toBe("ambient");
  });

  it("a refused write puts the crossfade switch back; settings in effect are only logged", async () => {
    const refusing = new MemoryStore();
    refusing.setItem = () => {
      throw new Error("quota exceeded");
    };
    resetStorageForTests();
    initStorage(createStorage(refusing));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const fake = fakePlayer();
    win = make(fake);
    await win.open();
    await win.setCrossfade(true);
    expect(win.crossfade.value.enabled).toBe(false);
    fake.player.setVolume(0.4);
    win.setVisualizerStyle("dots");
    await Promise.resolve();
    expect(fake.player.getState().volume).toBe(0.4);
    expect(win.visualizerStyle.value).toBe("dots");
    expect(error.mock.calls.map(([text]) => text)).toEqual([
      "[settings] storing the crossfade switch failed:",
      "[settings] storing the volume failed:",
      "[settings] storing the visualizer style failed:",
    ]);
    error.mockRestore();
  });

  it("sets the sleep timer for radio and goes back to duration input when it ends", async () => {
    const fake = fakePlayer();
    win = make(fake);
    await win.open();
    await win.sleepFor(15);
    await win.sleepUntil(5_000_000);
    expect(fake.log.slice(-2)).toEqual([
      `setSleepTimer ${1_000_000 + 15 * 60_000} 15 radio`,
      "setSleepTimer 5000000 null radio",
    ]);
    win.navigate({ sleepInputMode: "end-time" });
    await win.cancelSleep();
    expect(win.nav.value.sleepInputMode).toBe("duration");
  });
});
