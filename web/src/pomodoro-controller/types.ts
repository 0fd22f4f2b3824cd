export type PomodoroPhase = "focus" | "short-break" | "long-break";

export interface PomodoroTemplate {
  id: string;
  name: string;
  description: string;
  focusMinutes: number;
  shortBreakMinutes: number;
  longBreakMinutes: number;
  sessions: number;
}

export interface PomodoroSettings {
  autoStartNext: boolean;
  soundEnabled: boolean;
  notifyEnabled: boolean;
  lastTemplateId: string;
  customFocusMinutes: number;
  customShortBreakMinutes: number;
  customLongBreakMinutes: number;
  customSessions: number;
}

/** Frozen in the cycle when it starts: later changes of the settings do not reach it. */
export interface PomodoroConfig {
  focusMinutes: number;
  shortBreakMinutes: number;
  longBreakMinutes: number;
  sessionsBeforeLongBreak: number;
  autoStartNext: boolean;
  soundEnabled: boolean;
  notifyEnabled: boolean;
}

export interface PomodoroState {
  config: PomodoroConfig;
  phase: PomodoroPhase;
  currentSession: number;
  totalSessions: number;
  /** End of the running phase; 0 while waiting after an unattended transition. */
  targetTime: number;
  startedAt: number;
  paused: boolean;
  pausedAt: number | null;
  remainingMs: number | null;
  templateId: string;
}
