import { describe, expect, it, vi } from "vitest";
import {
  createTray,
  TRAY_REBUILD_DELAY_MS,
  type TrayDeps,
} from "../../../src/app/tray/tray-controller";
import { defaultEffectSettings } from "../../../src/constants/effect-settings";
import type { TrayMenuEntry } from "../../../src/host/tray";
import { initialPlayerState, type PlayerState } from "../../../src/player/player-state";

/** A tray world where everything is recorded and time moves only when told. */
function world(
  options: { tray?: string | null; autostart?: boolean; autostartFails?: boolean } = {},
) {
  let state: PlayerState = initialPlayerState();
  const listeners = new Set<(s: PlayerState) => void>();
  const menus: TrayMenuEntry[][] = [];
  const icons: string[] = [];
  const calls: string[] = [];
  let itemHandler: ((p: { id: string }) => void) | null = null;
  let autostart = options.autostart ?? false;
  const timers: { run: () => void; due: number; handle: number }[] = [];
  let now = 0;
  let nextHandle = 1;
  const chosen: unknown[] = [];

  const deps: TrayDeps = {
    player: {
      getState: () => state,
      subscribe: (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
      playStation: async (id) => void calls.push(`play ${id}`),
      pause: () => void calls.push("pause"),
      resume: async () => void calls.push("resume"),
      stop: () => void calls.push("stop"),
      stopSystemCapture: async () => void calls.push("stop capture"),
    },
    tray: {
      find: async () => (options.tray === undefined ? "tray" : options.tray),
      setMenu: async (_, items) => void menus.push([...items]),
      setIcon: async (_, image) => void icons.push(`${image.width}x${image.height}`),
      onItem: (handler) => {
        itemHandler = handler;
        return () => {
          itemHandler = null;
        };
      },
    },
    autostart: {
      isEnabled: async () => {
        if (options.autostartFails) throw new Error("no autostart");
        return autostart;
      },
      enable: async () => {
        autostart = true;
      },
      disable: async () => {
        autostart = false;
      },
    },
    builtInStations: [{ id: "somafm-fluid", name: "SomaFM Fluid" }],
    favoriteStationIds: async () => [],
    activePresetId: async () => null,
    presetShortlist: async () => [{ itemId: "preset:tape", label: "Tape" }],
    selectPreset: async (id) => (id === "tape" ? defaultEffectSettings() : null),
    presetChosen: (settings) => void chosen.push(settings),
    paintIcon: (theme) => ({ width: 44, height: 44, rgba: theme === "none" ? [] : [1] }),
    setTimeout: (run, ms) => {
      const handle = nextHandle++;
      timers.push({ run, due: now + ms, handle });
      return handle;
    },
    clearTimeout: (handle) => {
      const at = timers.findIndex((t) => t.handle === handle);
      if (at >= 0) timers.splice(at, 1);
    },
  };
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    tray: createTray(deps),
    menus,
    icons,
    calls,
    chosen,
    setState(patch: Partial<PlayerState>) {
      state = { ...state, ...patch };
      for (const l of listeners) l(state);
    },
    async advance(ms: number) {
      now += ms;
      for (const t of timers.filter((t) => t.due <= now)) {
        timers.splice(timers.indexOf(t), 1);
        t.run();
      }
      await settle();
    },
    async choose(id: string) {
      itemHandler?.({ id });
      await settle();
      await settle();
    },
    get listening() {
      return itemHandler !== null;
    },
    get autostart() {
      return autostart;
    },
  };
}

const texts = (menu: TrayMenuEntry[] | undefined) => (menu ?? []).map((e) => e.text ?? "---");

describe("tray controller", () => {
  it("sets the full menu and the themed icon when the window opens", async () => {
    const w = world();
    await w.tray.open("sakura");
    expect(w.menus).toHaveLength(1);
    expect(texts(w.menus[0])).toContain("Quick Stations");
    expect(texts(w.menus[0])).toContain("Presets");
    expect(w.icons).toEqual(["44x44"]);
  });

  it("does nothing without a tray", async () => {
    const w = world({ tray: null });
    await w.tray.open("sakura");
    w.setState({ status: "playing" });
    await w.advance(TRAY_REBUILD_DELAY_MS);
    expect(w.menus).toEqual([]);
    expect(w.icons).toEqual([]);
    expect(w.listening).toBe(false);
  });

  it("rebuilds 300 ms after what it shows changes, a newer change replacing the pending one", async () => {
    const w = world();
    await w.tray.open("sakura");
    w.setState({ status: "loading", currentStationId: "somafm-fluid" });
    await w.advance(200);
    w.setState({ status: "playing" });
    await w.advance(200);
    expect(w.menus).toHaveLength(1);
    await w.advance(100);
    expect(w.menus).toHaveLength(2);
    expect(texts(w.menus[1])).toContain("⏸ Pause");
    // A change of something the menu does not show rebuilds nothing.
    w.setState({ volume: 0.2 });
    await w.advance(TRAY_REBUILD_DELAY_MS);
    expect(w.menus).toHaveLength(2);
  });

  it("acts on its entries through the player", async () => {
    const w = world();
    await w.tray.open("sakura");
    await w.choose("station:somafm-fluid");
    w.setState({ status: "playing" });
    await w.choose("play-pause");
    w.setState({ status: "paused" });
    await w.choose("play-pause");
    await w.choose("stop");
    await w.choose("stop-capture");
    await w.choose("no-such-entry");
    expect(w.calls).toEqual(["play somafm-fluid", "pause", "resume", "stop", "stop capture"]);
  });

  it("a chosen preset goes to the window and the menu is rebuilt", async () => {
    const w = world();
    await w.tray.open("sakura");
    await w.choose("preset:tape");
    expect(w.chosen).toEqual([defaultEffectSettings()]);
    expect(w.menus).toHaveLength(2);
    await w.choose("preset:gone");
    expect(w.chosen).toHaveLength(1);
  });

  it("toggles launch at login and shows it checked", async () => {
    const w = world();
    await w.tray.open("sakura");
    await w.choose("autostart");
    expect(w.autostart).toBe(true);
    const entry = w.menus.at(-1)?.find((e) => e.id === "autostart");
    expect(entry?.checked).toBe(true);
  });

  it("a failed login-launch query shows the entry unchecked, and a failed toggle leaves the menu", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const w = world({ autostart: true, autostartFails: true });
    await w.tray.open("sakura");
    expect(w.menus[0]?.find((e) => e.id === "autostart")?.checked).toBe(false);
    await w.choose("autostart");
    expect(w.menus).toHaveLength(1);
    expect(error).toHaveBeenCalledWith("Failed to toggle autostart:", expect.any(Error));
    error.mockRestore();
  });

  it("stops listening when closed", async () => {
    const w = world();
    await w.tray.open("sakura");
    w.tray.close();
    expect(w.listening).toBe(false);
    w.setState({ status: "playing" });
    await w.advance(TRAY_REBUILD_DELAY_MS);
    expect(w.menus).toHaveLength(1);
  });
});
