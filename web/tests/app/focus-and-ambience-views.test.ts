import { afterEach, describe, expect, it, vi } from "vitest";
import { createAmbientMix } from "../../src/app/controllers/ambient";
import { createFocus } from "../../src/app/controllers/focus";
import { builtInAmbientCatalog } from "../../src/init-shared/ambient-catalog";
import { type AmbientState, normalizeAmbientState } from "../../src/init-shared/ambient-state";
import type { Message } from "../../src/init-shared/message-types";
import {
  DEFAULT_POMODORO_SETTINGS,
  PRESET_TEMPLATES,
} from "../../src/pomodoro-controller/templates";
import type { PomodoroSettings, PomodoroState } from "../../src/pomodoro-controller/types";

function focusHarness(timerState: Partial<PomodoroState> | null = null) {
  const sent: Message[] = [];
  const written: PomodoroSettings[] = [];
  const focus = createFocus({
    timer: {
      init: async () => {},
      getState: () => timerState as PomodoroState | null,
      subscribe: () => () => {},
    },
    settings: {
      read: async () => ({ ...DEFAULT_POMODORO_SETTINGS, autoStartNext: true }),
      write: async (s) => {
        written.push(s);
      },
      watch: () => () => {},
    },
    dispatch: async (m) => {
      sent.push(m);
    },
  });
  return { focus, sent, written };
}

function ambientHarness(stored: AmbientState = normalizeAmbientState(null)) {
  const sent: Message[] = [];
  const written: AmbientState[] = [];
  const mix = createAmbientMix({
    catalog: { read: async () => builtInAmbientCatalog(), watch: () => () => {} },
    state: {
      read: async () => stored,
      write: async (s) => {
        written.push(s);
      },
    },
    failures: { get: () => new Set(), subscribe: () => () => {} },
    dispatch: async (m) => {
      sent.push(m);
    },
  });
  return { mix, sent, written };
}

describe("focus view", () => {
  it("stores the chosen template and starts it with the current settings", async () => {
    const { focus, sent, written } = focusHarness();
    await focus.open();
    await focus.startTemplate(PRESET_TEMPLATES[1]!);
    expect(written.at(-1)?.lastTemplateId).toBe("deep-work");
    expect(sent).toEqual([
      {
        type: "START_POMODORO",
        templateId: "deep-work",
        config: {
          focusMinutes: 40,
          shortBreakMinutes: 10,
          longBreakMinutes: 20,
          sessionsBeforeLongBreak: 3,
          autoStartNext: true,
          soundEnabled: true,
          notifyEnabled: false,
        },
      },
    ]);
  });

  it.each([
    [{ paused: true }, "RESUME_POMODORO"],
    [{ paused: false }, "PAUSE_POMODORO"],
  ])("sends by the timer's paused flag (%j → %s)", async (state, type) => {
    const { focus, sent } = focusHarness(state);
    await focus.pauseOrResume();
    expect(sent).toEqual([{ type }]);
  });

  it.each([
    ["customFocusMinutes", "abc", 1],
    ["customFocusMinutes", "500", 120],
    ["customLongBreakMinutes", "12", 12],
  ] as const)("stores %s typed as %j as %i", async (field, input, stored) => {
    const { focus, written } = focusHarness();
    await focus.setCustom(field, input);
    expect(written.at(-1)?.[field]).toBe(stored);
  });
});

describe("ambience view", () => {
  it("stores the whole mix and sends it with the catalog on every change", async () => {
    const { mix, sent, written } = ambientHarness();
    await mix.open();
    expect(sent).toEqual([]);
    await mix.toggle("rain-1");
    await mix.setMaster(0.2);
    expect(written.at(-1)).toEqual({
      masterVolume: 0.2,
      layers: [{ id: "rain-1", enabled: true, volume: 0.5 }],
    });
    const last = sent.at(-1) as { sounds?: unknown[] };
    expect(last).toMatchObject({ type: "SET_AMBIENT", baseUrl: "", state: written.at(-1) });
    expect(last.sounds).toHaveLength(26);
  });

  it("sends nothing for a refused fifth layer", async () => {
    const { mix, sent, written } = ambientHarness();
    await mix.open();
    for (const id of ["rain-1", "fire-1", "wind", "vinyl", "chimes"]) await mix.toggle(id);
    expect(sent).toHaveLength(4);
    expect(written).toHaveLength(4);
  });

  it("starts a stored mix with layers on when it opens", async () => {
    const stored = { masterVolume: 0.4, layers: [{ id: "wind", enabled: true, volume: 1 }] };
    const { mix, sent } = ambientHarness(stored);
    await mix.open();
    expect(sent).toMatchObject([{ type: "SET_AMBIENT", state: stored }]);
  });

  it("logs a refused send", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const mix = createAmbientMix({
      catalog: { read: async () => builtInAmbientCatalog(), watch: () => () => {} },
      state: { read: async () => normalizeAmbientState(null), write: async () => {} },
      failures: { get: () => new Set(), subscribe: () => () => {} },
      dispatch: () => Promise.reject(new Error("refused")),
    });
    await mix.toggle("wind");
    expect(error).toHaveBeenCalledWith("[Ambient] sending SET_AMBIENT failed:", expect.any(Error));
  });
  afterEach(() => vi.restoreAllMocks());
});
