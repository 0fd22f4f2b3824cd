import { logFailure } from "../log/log-failure";
import { PHASE_LABELS, phaseLengthMs } from "./templates";
import type { PomodoroConfig, PomodoroPhase, PomodoroState } from "./types";

export const FOCUS_CHIME = "/sounds/chime-focus.mp3";
export const BREAK_CHIME = "/sounds/chime-break.mp3";

export interface PomodoroDeps {
  /** The stored cycle (`local:pomodoroState`); null removes it. */
  store: { get(): Promise<unknown>; set(state: PomodoroState | null): Promise<void> };
  /** Resolves once the chime has started (or failed, logged); never rejects. */
  playChime(path: string): Promise<void>;
  /** Posts a system notification; may reject. */
  notify(title: string, body: string): Promise<void>;
  now?: () => number;
}

export type PomodoroListener = (state: PomodoroState | null) => void;

const PHASES: readonly PomodoroPhase[] = ["focus", "short-break", "long-break"];

/** A stored cycle read back; anything that is not one reads as none. */
export function normalizeStoredPomodoroState(value: unknown): PomodoroState | null {
  if (typeof value !== "object" || value === null) return null;
  const s = value as Partial<PomodoroState>;
  const c = s.config as Partial<PomodoroConfig> | undefined;
  const numbers = [
    s.currentSession,
    s.totalSessions,
    s.targetTime,
    s.startedAt,
    c?.focusMinutes,
    c?.shortBreakMinutes,
    c?.longBreakMinutes,
    c?.sessionsBeforeLongBreak,
  ];
  if (!numbers.every((n) => typeof n === "number" && Number.isFinite(n))) return null;
  if (!PHASES.includes(s.phase as PomodoroPhase) || typeof s.paused !== "boolean") return null;
  return {
    config: {
      focusMinutes: c?.focusMinutes as number,
      shortBreakMinutes: c?.shortBreakMinutes as number,
      longBreakMinutes: c?.longBreakMinutes as number,
      sessionsBeforeLongBreak: c?.sessionsBeforeLongBreak as number,
      autoStartNext: c?.autoStartNext === true,
      soundEnabled: c?.soundEnabled === true,
      notifyEnabled: c?.notifyEnabled === true,
    },
    phase: s.phase as PomodoroPhase,
    currentSession: s.currentSession as number,
    totalSessions: s.totalSessions as number,
    targetTime: s.targetTime as number,
    startedAt: s.startedAt as number,
    paused: s.paused,
    pausedAt: typeof s.pausedAt === "number" ? s.pausedAt : null,
    remainingMs: typeof s.remainingMs === "number" ? s.remainingMs : null,
    templateId: typeof s.templateId === "string" ? s.templateId : "custom",
  };
}

/** The phase after `state`'s, or null when the cycle is complete. */
export function nextPhase(
  state: PomodoroState,
): { phase: PomodoroPhase; currentSession: number } | null {
  if (state.phase === "long-break") return null;
  if (state.phase === "short-break") {
    return { phase: "focus", currentSession: state.currentSession + 1 };
  }
  const phase = state.currentSession >= state.totalSessions ? "long-break" : "short-break";
  return { phase, currentSession: state.currentSession };
}

export function createPomodoroController(deps: PomodoroDeps) {
  const now = deps.now ?? Date.now;
  const listeners = new Set<PomodoroListener>();
  let state: PomodoroState | null = null;
  let timeout: ReturnType<typeof setTimeout> | null = null;

  function disarm(): void {
    if (timeout !== null) clearTimeout(timeout);
    timeout = null;
  }

  async function setState(next: PomodoroState | null): Promise<void> {
    state = next;
    await deps.store.set(next);
    disarm();
    if (next && !next.paused) {
      timeout = setTimeout(
        () => {
          timeout = null;
          void advance().catch(logFailure("[pomodoro]", "advancing the phase"));
        },
        Math.max(0, next.targetTime - now()),
      );
    }
    for (const listener of [...listeners]) listener(next);
  }

  async function notify(config: PomodoroConfig, title: string, body: string): Promise<void> {
    if (!config.notifyEnabled) return;
    try {
      await deps.notify(title, body);
    } catch (error) {
      console.error("Failed to send notification:", error);
    }
  }

  async function advance(): Promise<void> {
    const ended = state;
    if (!ended) return;
    const next = nextPhase(ended);
    if (ended.config.soundEnabled) {
      await deps.playChime(next === null || next.phase === "focus" ? FOCUS_CHIME : BREAK_CHIME);
      // A user operation that came in while the chime started wins over this step.
      if (state !== ended) return;
    }
    if (!next) {
      await notify(ended.config, "Pomodoro complete", "Your focus cycle is complete.");
      await setState(null);
      return;
    }
    const endedLabel = PHASE_LABELS[ended.phase].toLowerCase();
    const nextLabel = PHASE_LABELS[next.phase];
    const length = phaseLengthMs(ended.config, next.phase);
    const at = now();
    const auto = ended.config.autoStartNext;
    await setState({
      ...ended,
      ...next,
      targetTime: auto ? at + length : 0,
      startedAt: auto ? at : ended.startedAt,
      paused: !auto,
      pausedAt: auto ? null : at,
      remainingMs: auto ? null : length,
    });
    await notify(
      ended.config,
      auto ? `${nextLabel} started` : `${nextLabel} ready`,
      `Your ${endedLabel} session ended.`,
    );
  }

  return {
    /** Restores the stored cycle; a phase that ended while closed advances exactly once. */
    async init(): Promise<void> {
      const stored = normalizeStoredPomodoroState(await deps.store.get());
      if (stored && !stored.paused && stored.targetTime <= now()) {
        state = stored;
        await advance();
        return;
      }
      await setState(stored);
    },

    async start(config: PomodoroConfig, templateId: string): Promise<void> {
      const at = now();
      await setState({
        config: { ...config },
        phase: "focus",
        currentSession: 1,
        totalSessions: config.sessionsBeforeLongBreak,
        targetTime: at + phaseLengthMs(config, "focus"),
        startedAt: at,
        paused: false,
        pausedAt: null,
        remainingMs: null,
        templateId,
      });
      if (config.soundEnabled) await deps.playChime(FOCUS_CHIME);
    },

    async pause(): Promise<void> {
      if (!state || state.paused) return;
      const at = now();
      await setState({
        ...state,
        remainingMs: Math.max(0, state.targetTime - at),
        paused: true,
        pausedAt: at,
      });
    },

    async resume(): Promise<void> {
      if (!state?.paused) return;
      await setState({
        ...state,
        targetTime: now() + (state.remainingMs ?? 0),
        paused: false,
        pausedAt: null,
        remainingMs: null,
      });
    },

    async skip(): Promise<void> {
      disarm();
      await advance();
    },

    async cancel(): Promise<void> {
      await setState(null);
    },

    getState(): PomodoroState | null {
      return state;
    },

    subscribe(listener: PomodoroListener): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export type PomodoroController = ReturnType<typeof createPomodoroController>;
