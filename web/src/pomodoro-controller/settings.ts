import { defineItem } from "../storage";
import { normalizePomodoroSettings } from "./templates";
import type { PomodoroSettings } from "./types";

// Defined on use, not at load, so this module may be imported before storage is installed.
const settingsItem = () => defineItem<unknown>("sync:pomodoroSettings", { fallback: null });

export async function readPomodoroSettings(): Promise<PomodoroSettings> {
  return normalizePomodoroSettings(await settingsItem().getValue());
}

export async function writePomodoroSettings(settings: PomodoroSettings): Promise<void> {
  await settingsItem().setValue(normalizePomodoroSettings(settings));
}

/** Calls back on every change; a removed key delivers the defaults. */
export function watchPomodoroSettings(callback: (settings: PomodoroSettings) => void): () => void {
  return settingsItem().watch((value) => callback(normalizePomodoroSettings(value)));
}
