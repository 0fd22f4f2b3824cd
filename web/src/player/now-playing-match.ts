import type { NowPlaying } from "../host/media";
import type { PlayerState } from "./player-state";

/** The process id of a "pid:" capture target; null for any other target. */
export function pidFromTargetId(targetId: string | null | undefined): number | null {
  if (!targetId?.startsWith("pid:")) return null;
  const pid = Number.parseInt(targetId.slice(4), 10);
  return Number.isFinite(pid) ? pid : null;
}

const HELPER_BUNDLE = /\.helper$/i;

export function normalizeBundleId(bundleId: string | null | undefined): string | null {
  if (!bundleId) return null;
  return bundleId.replace(HELPER_BUNDLE, "").toLowerCase();
}

// Browsers play from helper processes named after the browser; the session names the browser.
const HELPER_NAMES = [
  / Helper \(Renderer\)$/i,
  / Helper \(GPU\)$/i,
  / Helper \(Plugin\)$/i,
  / Helper$/i,
];

export function normalizeAppName(name: string | null | undefined): string | null {
  if (!name) return null;
  let result = name;
  for (const suffix of HELPER_NAMES) result = result.replace(suffix, "");
  return result.trim().toLowerCase();
}

export type CaptureIdentity = Pick<
  PlayerState,
  | "systemCaptureActive"
  | "systemCaptureTargetId"
  | "systemCaptureTargetBundleId"
  | "systemCaptureTargetName"
>;

/** Whether the host's record belongs to the captured source. */
export function matchesCaptureTarget(
  state: CaptureIdentity,
  record: Pick<NowPlaying, "appBundleId" | "appProcessId" | "appName">,
): boolean {
  if (!state.systemCaptureActive) return false;
  const targetId = state.systemCaptureTargetId;
  if (!targetId || targetId === "system") return true;
  const a = normalizeBundleId(state.systemCaptureTargetBundleId);
  const s = normalizeBundleId(record.appBundleId);
  if (a && s && (a === s || a.startsWith(s) || s.startsWith(a))) return true;
  const pid = pidFromTargetId(targetId);
  if (pid !== null && typeof record.appProcessId === "number" && record.appProcessId === pid) {
    return true;
  }
  const c = normalizeAppName(state.systemCaptureTargetName);
  const d = normalizeAppName(record.appName);
  if (c && d && c === d) return true;
  // A record that names no application at all cannot be told apart from the captured one.
  return s === null && record.appProcessId == null && d === null;
}
