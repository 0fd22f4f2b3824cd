export type ModeId = "radio" | "system-audio" | "gen" | "upload" | "ambient" | "pomodoro";
export type Overlay = "settings" | "pomodoro" | "ambient" | "sleep";
export type RadioSubview = "now-playing" | "stations" | "effects" | "packs";
export type SettingsSubview = "themes" | "shortcuts" | "about";
export type SleepInputMode = "duration" | "end-time";

export interface NavigationRecord {
  mode: ModeId;
  overlayView: Overlay | null;
  radioSubview: RadioSubview;
  systemAudioSubview: "now-playing" | "effects" | "packs";
  uploadSubview: "upload" | "effects" | "packs";
  settingsSubview: SettingsSubview;
  sleepInputMode: SleepInputMode;
  pomodoroSubview: "timer" | "settings";
  genSubview: "now-playing" | "saved" | "effects" | "packs";
}

export const MODES: readonly { id: ModeId; label: string }[] = [
  { id: "radio", label: "Radio" },
  { id: "system-audio", label: "Capture" },
  { id: "gen", label: "Gen" },
  { id: "upload", label: "Upload" },
  { id: "ambient", label: "BG" },
  { id: "pomodoro", label: "Focus" },
];

export const DEFAULT_NAVIGATION: Readonly<NavigationRecord> = {
  mode: "radio",
  overlayView: null,
  radioSubview: "now-playing",
  systemAudioSubview: "now-playing",
  uploadSubview: "upload",
  settingsSubview: "themes",
  sleepInputMode: "duration",
  pomodoroSubview: "timer",
  genSubview: "now-playing",
};

const ACCEPTED: { [K in keyof NavigationRecord]: readonly (NavigationRecord[K] & string)[] } = {
  mode: MODES.map((m) => m.id),
  overlayView: ["settings", "pomodoro", "ambient", "sleep"],
  radioSubview: ["now-playing", "stations", "effects", "packs"],
  systemAudioSubview: ["now-playing", "effects", "packs"],
  uploadSubview: ["upload", "effects", "packs"],
  settingsSubview: ["themes", "shortcuts", "about"],
  sleepInputMode: ["duration", "end-time"],
  pomodoroSubview: ["timer", "settings"],
  genSubview: ["now-playing", "saved", "effects", "packs"],
};

const OLDER_GEN_SUBVIEWS: Record<string, NavigationRecord["genSubview"]> = {
  mixer: "effects",
  scenes: "now-playing",
  workbench: "now-playing",
};

function pick<K extends keyof NavigationRecord>(
  source: Record<string, unknown>,
  key: K,
): NavigationRecord[K] {
  const value = source[key];
  if (key === "overlayView" && value === null) return null as NavigationRecord[K];
  if (key === "genSubview" && typeof value === "string" && value in OLDER_GEN_SUBVIEWS) {
    return OLDER_GEN_SUBVIEWS[value] as NavigationRecord[K];
  }
  return (ACCEPTED[key] as readonly unknown[]).includes(value)
    ? (value as NavigationRecord[K])
    : DEFAULT_NAVIGATION[key];
}

/** Every field that is not an accepted value becomes its default. */
export function normalizeNavigation(value: unknown): NavigationRecord {
  const source =
    typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  const record = {} as Record<keyof NavigationRecord, unknown>;
  for (const key of Object.keys(DEFAULT_NAVIGATION) as (keyof NavigationRecord)[]) {
    record[key] = pick(source, key);
  }
  return record as NavigationRecord;
}
