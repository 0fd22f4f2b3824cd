import { describe, expect, it, vi } from "vitest";
import { initialPlayerState, type PlayerState } from "../../src/player/player-state";
import {
  DEFAULT_GLOBAL_SHORTCUTS,
  effectiveGlobalShortcuts,
  type GlobalAction,
  type GlobalShortcutHost,
  registerGlobalShortcuts,
} from "../../src/shortcuts/global";
import { type GlobalShortcutPlayer, runGlobalAction } from "../../src/shortcuts/global-actions";

const UNAVAILABLE = "Global shortcuts are not available";

function fakeHost(options: { refuse?: Record<string, string>; queryRefused?: boolean } = {}) {
  const registered = new Set<string>();
  const log: string[] = [];
  let pressed: ((accelerator: string) => void) | null = null;
  const host: GlobalShortcutHost = {
    isRegistered: async (a) => {
      if (options.queryRefused)
        throw new Error("Not allowed: plugin:global-shortcut|is_registered");
      return registered.has(a);
    },
    register: async (a) => {
      const refusal = options.refuse?.[a];
      if (refusal) throw new Error(refusal);
      registered.add(a);
      log.push(`register ${a}`);
    },
    unregister: async (a) => {
      registered.delete(a);
      log.push(`unregister ${a}`);
    },
    onPressed: (handler) => {
      pressed = handler;
      return () => {
        pressed = null;
      };
    },
  };
  return { host, registered, log, press: (a: string) => pressed?.(a) };
}

describe("effectiveGlobalShortcuts", () => {
  it("keeps the default order and takes stored accelerators and switches per action", () => {
    const list = effectiveGlobalShortcuts([
      { action: "toggle-mute", accelerator: "Alt+M", enabled: false },
      { action: "unknown", accelerator: "Alt+U", enabled: true },
      { action: "volume-up", accelerator: 5, enabled: true },
    ]);
    expect(list.map((b) => b.action)).toEqual(DEFAULT_GLOBAL_SHORTCUTS.map((b) => b.action));
    expect(list.find((b) => b.action === "toggle-mute")).toMatchObject({
      accelerator: "Alt+M",
      enabled: false,
      label: "Mute",
    });
    expect(list.find((b) => b.action === "volume-up")?.accelerator).toBe(
      "CommandOrControl+Shift+=",
    );
  });

  it("is the defaults when nothing usable is stored", () => {
    expect(effectiveGlobalShortcuts(null)).toEqual(DEFAULT_GLOBAL_SHORTCUTS);
    expect(effectiveGlobalShortcuts({ action: "play-pause" })).toEqual(DEFAULT_GLOBAL_SHORTCUTS);
  });
});

describe("registerGlobalShortcuts", () => {
  it("registers every enabled entry but show-hide, and a press runs its action once", async () => {
    const fake = fakeHost({ queryRefused: true });
    const ran: GlobalAction[] = [];
    const bindings = effectiveGlobalShortcuts([
      { action: "volume-down", accelerator: "CommandOrControl+Shift+-", enabled: false },
    ]);
    const registration = await registerGlobalShortcuts(
      bindings,
      fake.host,
      (a) => ran.push(a),
      UNAVAILABLE,
    );
    expect([...fake.registered]).toEqual([
      "CommandOrControl+Shift+Space",
      "CommandOrControl+Shift+]",
      "CommandOrControl+Shift+[",
      "CommandOrControl+Shift+=",
      "CommandOrControl+Shift+M",
    ]);
    expect(registration.unavailable).toBeNull();
    fake.press("CommandOrControl+Shift+M");
    fake.press("CommandOrControl+Shift+L");
    fake.press("CommandOrControl+Shift+-");
    expect(ran).toEqual(["toggle-mute"]);
    registration.dispose();
    fake.press("CommandOrControl+Shift+M");
    expect(ran).toEqual(["toggle-mute"]);
  });

  it("unregisters what is registered first, never the panel's combination", async () => {
    const fake = fakeHost();
    fake.registered.add("CommandOrControl+Shift+M");
    fake.registered.add("CommandOrControl+Shift+L");
    await registerGlobalShortcuts(DEFAULT_GLOBAL_SHORTCUTS, fake.host, () => {}, UNAVAILABLE);
    expect(fake.log[0]).toBe("unregister CommandOrControl+Shift+M");
    expect(fake.log).not.toContain("unregister CommandOrControl+Shift+L");
  });

  it("logs a taken combination and registers the others", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const fake = fakeHost({
      refuse: { "CommandOrControl+Shift+]": "The shortcut is taken by another application" },
    });
    const registration = await registerGlobalShortcuts(
      DEFAULT_GLOBAL_SHORTCUTS,
      fake.host,
      () => {},
      UNAVAILABLE,
    );
    expect(fake.registered.size).toBe(5);
    expect(error).toHaveBeenCalledWith(
      'Failed to register global shortcut "CommandOrControl+Shift+]" for next-station:',
      expect.any(Error),
    );
    expect(registration.unavailable).toBeNull();
    error.mockRestore();
  });

  it("tells when the desktop offers no global shortcuts", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const reason = `${UNAVAILABLE} on this desktop (only on X11 sessions)`;
    const refuse = Object.fromEntries(DEFAULT_GLOBAL_SHORTCUTS.map((b) => [b.accelerator, reason]));
    const registration = await registerGlobalShortcuts(
      DEFAULT_GLOBAL_SHORTCUTS,
      fakeHost({ refuse }).host,
      () => {},
      UNAVAILABLE,
    );
    expect(registration.unavailable).toBe(reason);
    error.mockRestore();
  });
});

describe("runGlobalAction", () => {
  function player(patch: Partial<PlayerState>) {
    const state = { ...initialPlayerState(), ...patch };
    const calls: string[] = [];
    const p: GlobalShortcutPlayer = {
      getState: () => state,
      pause: () => void calls.push("pause"),
      resume: async () => void calls.push("resume"),
      setVolume: (v) => void calls.push(`volume ${v}`),
      toggleMute: () => void calls.push("mute"),
    };
    return { p, calls };
  }

  it.each([
    ["play-pause", { status: "playing" }, ["pause"]],
    ["play-pause", { status: "paused" }, ["resume"]],
    ["play-pause", { status: "idle" }, []],
    ["play-pause", { systemCaptureActive: true, status: "idle" }, ["media play-pause"]],
    ["next-station", { systemCaptureActive: true }, ["media next"]],
    ["prev-station", { systemCaptureActive: true }, ["media previous"]],
    ["next-station", { status: "playing" }, []],
    ["prev-station", { status: "playing" }, []],
    ["volume-up", { volume: 0.98 }, ["volume 1"]],
    ["volume-up", { volume: 0.5 }, ["volume 0.55"]],
    ["volume-down", { volume: 0.03 }, ["volume 0"]],
    ["toggle-mute", {}, ["mute"]],
  ] as const)("%s with %o", async (action, state, expected) => {
    const { p, calls } = player(state);
    await runGlobalAction(action, p, async (command) => void calls.push(`media ${command}`));
    expect(calls).toEqual(expected);
  });
});
