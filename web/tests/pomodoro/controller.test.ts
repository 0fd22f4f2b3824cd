import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BREAK_CHIME,
  createPomodoroController,
  FOCUS_CHIME,
} from "../../src/pomodoro-controller/controller";
import {
  buildPomodoroConfig,
  DEFAULT_POMODORO_SETTINGS,
  PRESET_TEMPLATES,
} from "../../src/pomodoro-controller/templates";
import type { PomodoroConfig, PomodoroState } from "../../src/pomodoro-controller/types";

const MIN = 60_000;
const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

const config = (patch: Partial<PomodoroConfig> = {}): PomodoroConfig => ({
  focusMinutes: 25,
  shortBreakMinutes: 5,
  longBreakMinutes: 15,
  sessionsBeforeLongBreak: 4,
  autoStartNext: true,
  soundEnabled: true,
  notifyEnabled: true,
  ...patch,
});

/** A controller over an in-memory store, recording chimes, notifications and what it tells. */
function harness(options: { stored?: unknown; notify?: () => Promise<void> } = {}) {
  const stored: { value: unknown } = { value: options.stored ?? null };
  const chimes: string[] = [];
  const notes: string[] = [];
  const told: (PomodoroState | null)[] = [];
  const controller = createPomodoroController({
    store: {
      get: async () => stored.value,
      set: async (state) => {
        stored.value = state === null ? null : JSON.parse(JSON.stringify(state));
      },
    },
    playChime: async (path) => {
      chimes.push(path === FOCUS_CHIME ? "focus" : path === BREAK_CHIME ? "break" : path);
    },
    notify:
      options.notify ??
      (async (title, body) => {
        notes.push(`${title} / ${body}`);
      }),
  });
  controller.subscribe((state) => told.push(state));
  const phase = () => {
    const s = controller.getState();
    return s ? `${s.phase} ${s.currentSession}` : "none";
  };
  return { controller, stored, chimes, notes, told, phase };
}

/** Runs the fake clock to the end of the running phase. */
async function endPhase(h: ReturnType<typeof harness>): Promise<void> {
  const state = h.controller.getState();
  if (!state || state.paused) throw new Error("no running phase");
  await vi.advanceTimersByTimeAsync(state.targetTime - Date.now());
}

describe("pomodoro controller", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each([
    {
      sessions: 4,
      phases: [
        "short-break 1",
        "focus 2",
        "short-break 2",
        "focus 3",
        "short-break 3",
        "focus 4",
        "long-break 4",
        "none",
      ],
    },
    { sessions: 1, phases: ["long-break 1", "none"] },
  ])(
    "runs a $sessions-session cycle to its end, chiming and notifying each step",
    async ({ sessions, phases }) => {
      const h = harness();
      await h.controller.start(config({ sessionsBeforeLongBreak: sessions }), "standard");
      expect(h.phase()).toBe("focus 1");
      expect(h.stored.value).toMatchObject({ targetTime: T0 + 25 * MIN, totalSessions: sessions });
      const seen: string[] = [];
      while (h.controller.getState()) {
        await endPhase(h);
        seen.push(h.phase());
      }
      expect(seen).toEqual(phases);
      // The cycle's end chimes as focus does; every break entry chimes as a break.
      expect(h.chimes).toEqual([
        "focus",
        ...phases.map((p) => (p.startsWith("focus") || p === "none" ? "focus" : "break")),
      ]);
      expect(h.notes.at(-1)).toBe("Pomodoro complete / Your focus cycle is complete.");
      expect(h.notes[0]).toBe(
        sessions === 1
          ? "Long Break started / Your focus session ended."
          : "Break started / Your focus session ended.",
      );
      if (sessions > 1) expect(h.notes[1]).toBe("Focus started / Your break session ended.");
      expect(h.stored.value).toBeNull();
      expect(h.told.at(-1)).toBeNull();
    },
  );

  it("waits after a transition without auto-start, until resumed", async () => {
    const h = harness();
    await h.controller.start(config({ autoStartNext: false }), "standard");
    await vi.advanceTimersByTimeAsync(25 * MIN);
    const waiting = h.controller.getState();
    expect(waiting).toMatchObject({
      phase: "short-break",
      currentSession: 1,
      targetTime: 0,
      paused: true,
      pausedAt: T0 + 25 * MIN,
      remainingMs: 5 * MIN,
      startedAt: T0,
    });
    expect(h.notes).toEqual(["Break ready / Your focus session ended."]);
    await vi.advanceTimersByTimeAsync(60 * MIN);
    expect(h.phase()).toBe("short-break 1");

    await h.controller.resume();
    expect(h.controller.getState()).toMatchObject({
      paused: false,
      targetTime: Date.now() + 5 * MIN,
      remainingMs: null,
      pausedAt: null,
    });
    await vi.advanceTimersByTimeAsync(5 * MIN);
    expect(h.phase()).toBe("focus 2");
    expect(h.notes.at(-1)).toBe("Focus ready / Your break session ended.");
  });

  it("pauses and resumes with the time that was left; repeats change nothing", async () => {
    const h = harness();
    await h.controller.start(config(), "standard");
    await vi.advanceTimersByTimeAsync(10 * MIN);
    await h.controller.pause();
    const paused = h.controller.getState();
    expect(paused).toMatchObject({ paused: true, remainingMs: 15 * MIN, pausedAt: T0 + 10 * MIN });
    const toldBefore = h.told.length;
    await h.controller.pause();
    expect(h.told.length).toBe(toldBefore);
    await vi.advanceTimersByTimeAsync(120 * MIN);
    expect(h.phase()).toBe("focus 1");

    await h.controller.resume();
    await h.controller.resume();
    expect(h.controller.getState()?.targetTime).toBe(Date.now() + 15 * MIN);
    await vi.advanceTimersByTimeAsync(15 * MIN - 1);
    expect(h.phase()).toBe("focus 1");
    await vi.advanceTimersByTimeAsync(1);
    expect(h.phase()).toBe("short-break 1");
  });

  it("skips a paused phase to the next one", async () => {
    const h = harness();
    await h.controller.start(config(), "standard");
    await h.controller.pause();
    await h.controller.skip();
    expect(h.phase()).toBe("short-break 1");
    expect(h.chimes).toEqual(["focus", "break"]);
  });

  it("restores a running phase after a restart and ends it on time", async () => {
    const first = harness();
    await first.controller.start(config(), "deep-work");
    await vi.advanceTimersByTimeAsync(20 * MIN);
    const second = harness({ stored: first.stored.value });
    await first.controller.cancel();
    await second.controller.init();
    expect(second.told).toHaveLength(1);
    expect(second.phase()).toBe("focus 1");
    expect(second.chimes).toEqual([]);
    await vi.advanceTimersByTimeAsync(5 * MIN);
    expect(second.phase()).toBe("short-break 1");
    expect(second.chimes).toEqual(["break"]);
  });

  it("makes exactly one transition, with its chime, for phases that ended while closed", async () => {
    const first = harness();
    await first.controller.start(config(), "standard");
    const stored = first.stored.value;
    await first.controller.cancel();
    // Closed for three hours: focus, break and more would all have passed.
    vi.setSystemTime(T0 + 180 * MIN);
    const h = harness({ stored });
    await h.controller.init();
    expect(h.phase()).toBe("short-break 1");
    expect(h.chimes).toEqual(["break"]);
    expect(h.notes).toEqual(["Break started / Your focus session ended."]);
    expect(h.controller.getState()?.targetTime).toBe(T0 + 185 * MIN);
    expect(h.told).toHaveLength(1);
  });

  it("restores a paused cycle as paused, with its remaining time", async () => {
    const first = harness();
    await first.controller.start(config(), "standard");
    await vi.advanceTimersByTimeAsync(5 * MIN);
    await first.controller.pause();
    const stored = first.stored.value;
    await first.controller.cancel();
    vi.setSystemTime(T0 + 600 * MIN);
    const h = harness({ stored });
    await h.controller.init();
    expect(h.controller.getState()).toMatchObject({ paused: true, remainingMs: 20 * MIN });
    expect(h.chimes).toEqual([]);
  });

  it.each([
    { stored: { phase: "focus" }, what: "a damaged record" },
    { stored: "nonsense", what: "a text" },
  ])("restores $what as no cycle", async ({ stored }) => {
    const h = harness({ stored });
    await h.controller.init();
    expect(h.controller.getState()).toBeNull();
    expect(h.told).toEqual([null]);
  });

  it("notifies only when the cycle was started with notifications on", async () => {
    const h = harness();
    await h.controller.start(config({ notifyEnabled: false, sessionsBeforeLongBreak: 1 }), "x");
    await h.controller.skip();
    await h.controller.skip();
    expect(h.controller.getState()).toBeNull();
    expect(h.notes).toEqual([]);
  });

  it("logs a failed notification and goes on", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const h = harness({ notify: () => Promise.reject(new Error("no server")) });
    await h.controller.start(config(), "standard");
    await h.controller.skip();
    expect(h.phase()).toBe("short-break 1");
    expect(error).toHaveBeenCalledWith("Failed to send notification:", expect.any(Error));
  });

  it("plays no chime when the cycle was started with the chime off", async () => {
    const h = harness();
    await h.controller.start(config({ soundEnabled: false }), "standard");
    await h.controller.skip();
    expect(h.chimes).toEqual([]);
  });

  it("keeps a running cycle's configuration when the settings change", async () => {
    const h = harness();
    const settings = { ...DEFAULT_POMODORO_SETTINGS, autoStartNext: true };
    const started = buildPomodoroConfig(PRESET_TEMPLATES[0]!, settings);
    await h.controller.start(started, "standard");
    started.focusMinutes = 1;
    settings.autoStartNext = false;
    expect(h.controller.getState()?.config.focusMinutes).toBe(25);
    await vi.advanceTimersByTimeAsync(25 * MIN);
    expect(h.controller.getState()?.paused).toBe(false);
  });

  it("lets a cancel during a transition's chime win", async () => {
    let release: () => void = () => {};
    const controller = createPomodoroController({
      store: { get: async () => null, set: async () => {} },
      playChime: (path) =>
        path === BREAK_CHIME ? new Promise<void>((r) => (release = r)) : Promise.resolve(),
      notify: async () => {},
    });
    await controller.start(config(), "standard");
    const skipping = controller.skip();
    await controller.cancel();
    release();
    await skipping;
    expect(controller.getState()).toBeNull();
  });
});
