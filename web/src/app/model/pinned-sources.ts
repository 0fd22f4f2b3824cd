import type { CaptureTarget } from "../../player/capture-types";

/** An application the user keeps at the top of the source picker. */
export interface PinnedSource {
  /** The target's bundle identifier when it has one, else its id. */
  id: string;
  name: string;
  bundleId: string | null;
}

const UNKNOWN_NAME = "Unknown";

function cleanName(name: unknown): string {
  const trimmed = typeof name === "string" ? name.trim() : "";
  return trimmed === "" ? UNKNOWN_NAME : trimmed;
}

/** The stored list as it may be used: records with an id, one per id (the first wins). */
export function normalizePinnedSources(value: unknown): PinnedSource[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const list: PinnedSource[] = [];
  for (const entry of value) {
    if (typeof entry !== "object" || entry === null) continue;
    const record = entry as Record<string, unknown>;
    const id = record.id;
    if (typeof id !== "string" || id === "" || seen.has(id)) continue;
    seen.add(id);
    list.push({
      id,
      name: cleanName(record.name),
      bundleId:
        typeof record.bundleId === "string" && record.bundleId !== "" ? record.bundleId : null,
    });
  }
  return list;
}

export function canPin(target: CaptureTarget): boolean {
  return target.kind === "application";
}

/** The record pinning this target would store. */
export function pinnedRecordFor(target: CaptureTarget): PinnedSource {
  return {
    id: target.bundleId ?? target.id,
    name: cleanName(target.name),
    bundleId: target.bundleId,
  };
}

/** Bundle identifiers decide when both sides have one; process ids change between runs. */
export function matchesPinned(target: CaptureTarget, pinned: PinnedSource): boolean {
  if (target.bundleId !== null && pinned.bundleId !== null) {
    return target.bundleId === pinned.bundleId;
  }
  return target.id === pinned.id;
}

export function isPinned(target: CaptureTarget, pinned: readonly PinnedSource[]): boolean {
  return canPin(target) && pinned.some((p) => matchesPinned(target, p));
}

/** Removes the target's record when one with the same id is pinned, else appends it. */
export function togglePinned(
  pinned: readonly PinnedSource[],
  target: CaptureTarget,
): PinnedSource[] {
  if (!canPin(target)) return [...pinned];
  const record = pinnedRecordFor(target);
  return pinned.some((p) => p.id === record.id)
    ? pinned.filter((p) => p.id !== record.id)
    : [...pinned, record];
}

/**
 * The picker's order: the system entry, then pinned applications, then the rest, each group in
 * the host's order. Pinned sources the host did not list are not shown.
 */
export function orderTargets(
  targets: readonly CaptureTarget[],
  pinned: readonly PinnedSource[],
): CaptureTarget[] {
  const system = targets.filter((t) => t.kind === "system");
  const rest = targets.filter((t) => t.kind !== "system");
  return [
    ...system,
    ...rest.filter((t) => isPinned(t, pinned)),
    ...rest.filter((t) => !isPinned(t, pinned)),
  ];
}
