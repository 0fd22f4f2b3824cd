import type { PomodoroConfig, PomodoroPhase, PomodoroSettings, PomodoroTemplate } from "./types";

export const DEFAULT_POMODORO_SETTINGS: Readonly<PomodoroSettings> = {
  autoStartNext: false,
  soundEnabled: true,
  notifyEnabled: false,
  lastTemplateId: "standard",
  customFocusMinutes: 30,
  customShortBreakMinutes: 8,
  customLongBreakMinutes: 20,
  customSessions: 4,
};

/** The preset templates, in the order the focus view lists them after the custom one. */
export const PRESET_TEMPLATES: readonly PomodoroTemplate[] = [
  {
    id: "standard",
    name: "Standard",
    description: "25 min focus, 5 min break — the classic Pomodoro",
    focusMinutes: 25,
    shortBreakMinutes: 5,
    longBreakMinutes: 15,
    sessions: 4,
  },
  {
    id: "deep-work",
    name: "Deep Work",
    description: "40 min focus, 10 min break — for complex tasks",
    focusMinutes: 40,
    shortBreakMinutes: 10,
    longBreakMinutes: 20,
    sessions: 3,
  },
  {
    id: "extended-focus",
    name: "Extended Focus",
    description: "52 min focus, 17 min break — research-backed ratio",
    focusMinutes: 52,
    shortBreakMinutes: 17,
    longBreakMinutes: 30,
    sessions: 2,
  },
  {
    id: "flow-state",
    name: "Flow State",
    description: "90 min focus, 20 min break — for deep flow sessions",
    focusMinutes: 90,
    shortBreakMinutes: 20,
    longBreakMinutes: 30,
    sessions: 2,
  },
  {
    id: "short-sprint",
    name: "Short Sprint",
    description: "15 min focus, 3 min break — quick bursts of productivity",
    focusMinutes: 15,
    shortBreakMinutes: 3,
    longBreakMinutes: 10,
    sessions: 6,
  },
];

export const PHASE_LABELS: Readonly<Record<PomodoroPhase, string>> = {
  focus: "Focus",
  "short-break": "Break",
  "long-break": "Long Break",
};

type CustomField =
  "customFocusMinutes" | "customShortBreakMinutes" | "customLongBreakMinutes" | "customSessions";

export const CUSTOM_BOUNDS: Readonly<Record<CustomField, { min: number; max: number }>> = {
  customFocusMinutes: { min: 1, max: 120 },
  customShortBreakMinutes: { min: 1, max: 30 },
  customLongBreakMinutes: { min: 1, max: 45 },
  customSessions: { min: 1, max: 10 },
};

/** A custom field as stored: whole, within its bounds; anything non-numeric becomes 1. */
export function clampCustomField(field: CustomField, value: unknown): number {
  const number = typeof value === "number" ? value : Number.parseInt(String(value), 10);
  if (!Number.isFinite(number)) return 1;
  const { min, max } = CUSTOM_BOUNDS[field];
  return Math.min(max, Math.max(min, Math.round(number)));
}

/** Stored settings read back whole: a missing or mistyped field takes its default. */
export function normalizePomodoroSettings(value: unknown): PomodoroSettings {
  const source =
    typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  const flag = (key: "autoStartNext" | "soundEnabled" | "notifyEnabled") =>
    typeof source[key] === "boolean" ? (source[key] as boolean) : DEFAULT_POMODORO_SETTINGS[key];
  const custom = (key: CustomField) =>
    source[key] === undefined ? DEFAULT_POMODORO_SETTINGS[key] : clampCustomField(key, source[key]);
  return {
    autoStartNext: flag("autoStartNext"),
    soundEnabled: flag("soundEnabled"),
    notifyEnabled: flag("notifyEnabled"),
    lastTemplateId:
      typeof source.lastTemplateId === "string"
        ? source.lastTemplateId
        : DEFAULT_POMODORO_SETTINGS.lastTemplateId,
    customFocusMinutes: custom("customFocusMinutes"),
    customShortBreakMinutes: custom("customShortBreakMinutes"),
    customLongBreakMinutes: custom("customLongBreakMinutes"),
    customSessions: custom("customSessions"),
  };
}

export function customTemplate(settings: PomodoroSettings): PomodoroTemplate {
  return {
    id: "custom",
    name: "Custom",
    description: "Your personalized focus session",
    focusMinutes: settings.customFocusMinutes,
    shortBreakMinutes: settings.customShortBreakMinutes,
    longBreakMinutes: settings.customLongBreakMinutes,
    sessions: settings.customSessions,
  };
}

/** Every template in the focus view's order: the custom one, built from the settings, first. */
export function allTemplates(settings: PomodoroSettings): PomodoroTemplate[] {
  return [customTemplate(settings), ...PRESET_TEMPLATES];
}

export function buildPomodoroConfig(
  template: PomodoroTemplate,
  settings: PomodoroSettings,
): PomodoroConfig {
  return {
    focusMinutes: template.focusMinutes,
    shortBreakMinutes: template.shortBreakMinutes,
    longBreakMinutes: template.longBreakMinutes,
    sessionsBeforeLongBreak: template.sessions,
    autoStartNext: settings.autoStartNext,
    soundEnabled: settings.soundEnabled,
    notifyEnabled: settings.notifyEnabled,
  };
}

export function phaseLengthMs(config: PomodoroConfig, phase: PomodoroPhase): number {
  const minutes =
    phase === "focus"
      ? config.focusMinutes
      : phase === "short-break"
        ? config.shortBreakMinutes
        : config.longBreakMinutes;
  return minutes * 60_000;
}

/** Minutes, colon, two-digit seconds, from whole seconds rounded down and never negative. */
export function formatPomodoroDuration(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}
