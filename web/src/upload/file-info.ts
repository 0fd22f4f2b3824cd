const MIB = 1024 * 1024;

/** Minutes, colon, two-digit seconds. */
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** Kilobytes without decimals below 1 MiB, else megabytes with one decimal. */
export function formatSize(bytes: number): string {
  if (bytes < MIB) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

export function fileInfoLine(durationSeconds: number, bytes: number, channels: number): string {
  const layout = channels === 1 ? "Mono" : "Stereo";
  return `${formatDuration(durationSeconds)} · ${formatSize(bytes)} · ${layout}`;
}
