import type { EffectSettings } from "../constants/effect-settings";
import type { CoverStyle, UploadMode } from "./upload-types";

/** What a render was made for: a render whose key differs from the current one is stale. */
export function renderKey(
  mode: UploadMode,
  style: CoverStyle,
  settings: EffectSettings,
  powerOn: boolean,
): string {
  if (mode === "cover") return `cover:${style}`;
  return `quick-fx:${JSON.stringify(settings)}:${powerOn ? "true" : "false"}`;
}
