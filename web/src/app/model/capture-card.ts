import type { PlayerState } from "../../player/player-state";

export const BUFFERING_TEXT = "Buffering…";
export const CAPTURE_FALLBACK_NAME = "Capturing & processing";
export const WEB_VIEW_OUTPUT_NOTE = "Sound plays through the web view's output";

/** The jitter buffer's fill as the card shows it. */
export function bufferLatencyText(
  state: Pick<PlayerState, "systemCaptureBuffering" | "systemCaptureBufferLatencyMs">,
): string {
  if (state.systemCaptureBuffering) return BUFFERING_TEXT;
  const ms = state.systemCaptureBufferLatencyMs;
  return ms === null ? "–" : `${Math.round(ms)} ms`;
}

export function captureTargetLine(state: Pick<PlayerState, "systemCaptureTargetName">) {
  return state.systemCaptureTargetName ?? CAPTURE_FALLBACK_NAME;
}

/** Where the processed sound is heard: the native device, or the web view as the fallback. */
export function nativeOutputLine(
  state: Pick<PlayerState, "nativePlaybackActive" | "nativePlaybackDeviceName">,
): { native: boolean; text: string } {
  if (!state.nativePlaybackActive) return { native: false, text: WEB_VIEW_OUTPUT_NOTE };
  return { native: true, text: state.nativePlaybackDeviceName ?? "System Default" };
}
