import { type ChainKey, LIVE_CHAIN } from "../effects/registry";

/** Where the program enters the processed path, where it leaves it, and the units between. */
export type Port = "entry" | "exit" | ChainKey;

export interface Link {
  readonly from: Port;
  readonly to: Port;
}

/** One link's move to its new level over [start, end], in seconds after the switch. */
export interface LinkRamp extends Link {
  readonly target: 0 | 1;
  readonly start: number;
  readonly end: number;
}

export interface RoutingPlan {
  /** Links that appear (from level 0) or go (to level 0); links kept at 1 are not listed. */
  readonly ramps: readonly LinkRamp[];
  /** Seconds after the switch when every ramp is over and the units left behind are quiet. */
  readonly settleAfter: number;
}

/** The units that process the program: the enabled ones, in chain order. */
export function livePath(isOn: (key: ChainKey) => boolean): ChainKey[] {
  return LIVE_CHAIN.filter(isOn);
}

/** Entry to the first unit, unit to unit, the last unit to the exit; entry to exit when empty. */
export function pathLinks(path: readonly ChainKey[]): Link[] {
  const ports: Port[] = ["entry", ...path, "exit"];
  return ports.slice(1).map((to, index) => ({ from: ports[index] as Port, to }));
}

export const linkId = (link: Link): string => `${link.from}>${link.to}`;

/**
 * The fades that take the processed path from one settled path to another, `fade` seconds each.
 * A unit coming in is fed first (its input rises while its output is still shut, so it starts
 * without a jump and nothing it held from before is heard), then crossfades with the link it
 * replaces. A unit going out crossfades with the link that replaces it, then its input falls and
 * it runs one more fade on silence, so it holds nothing when it next comes in.
 */
export function planRouting(
  from: readonly ChainKey[],
  to: readonly ChainKey[],
  fade: number,
): RoutingPlan {
  const before = pathLinks(from);
  const after = pathLinks(to);
  const has = (links: readonly Link[], link: Link) =>
    links.some((other) => other.from === link.from && other.to === link.to);
  const entering = to.some((key) => !from.includes(key));
  const leaving = from.some((key) => !to.includes(key));
  const crossfade = entering ? fade : 0;
  const isEntering = (port: Port) => port !== "exit" && !from.includes(port as ChainKey);
  const isLeaving = (port: Port) => port !== "exit" && !to.includes(port as ChainKey);

  const ramps: LinkRamp[] = [];
  for (const link of after) {
    if (has(before, link)) continue;
    const start = isEntering(link.to) ? 0 : crossfade;
    ramps.push({ ...link, target: 1, start, end: start + fade });
  }
  for (const link of before) {
    if (has(after, link)) continue;
    const start = isLeaving(link.to) ? crossfade + fade : crossfade;
    ramps.push({ ...link, target: 0, start, end: start + fade });
  }
  const last = Math.max(0, ...ramps.map((ramp) => ramp.end));
  return { ramps, settleAfter: leaving ? last + fade : last };
}
