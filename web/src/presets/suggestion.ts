import { currentTimeSlot } from "../constants/effect-settings";
import type { PresetLibrary } from "./manifests";

/** The id of the preset marked "Suggested" now, when the library has it; it is never applied. */
export function suggestedPresetId(library: PresetLibrary, now: Date = new Date()): string | null {
  const id = library.timeSuggestions[currentTimeSlot(now)];
  return library.presets.some((p) => p.id === id) ? id : null;
}
