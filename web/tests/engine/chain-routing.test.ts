import { describe, expect, it } from "vitest";
import { mulberry32 } from "../../../e2e/harness/seeded-random";
import { type ChainKey, LIVE_CHAIN } from "../../src/effects/registry";
import {
  type LinkRamp,
  linkId,
  livePath,
  type Port,
  pathLinks,
  planRouting,
} from "../../src/engine/chain-routing";

const F = 0.025;

const subset = (random: () => number) => LIVE_CHAIN.filter(() => random() < 0.4);

/** Every link's level at time t of a switch from `from`: kept links at 1, ramps as planned. */
function levelsAt(from: readonly ChainKey[], ramps: readonly LinkRamp[], t: number) {
  const levels = new Map(pathLinks(from).map((link) => [linkId(link), 1]));
  for (const ramp of ramps) {
    const start = 1 - ramp.target;
    const done = ramp.end === ramp.start ? 1 : (t - ramp.start) / (ramp.end - ramp.start);
    const through = Math.min(1, Math.max(0, t < ramp.start ? 0 : done));
    levels.set(linkId(ramp), start + (ramp.target - start) * through);
  }
  return levels;
}

/** With every unit passing its input unchanged: how much of the entry reaches the exit. */
function transmission(levels: Map<string, number>): number {
  const reach = new Map<Port, number>([["entry", 1]]);
  for (const port of [...LIVE_CHAIN, "exit"] as Port[]) {
    let sum = 0;
    for (const [id, level] of levels) {
      const [from, to] = id.split(">");
      if (to === port) sum += (reach.get(from as Port) ?? 0) * level;
    }
    reach.set(port, sum);
  }
  return reach.get("exit") ?? 0;
}

describe("chain routing", () => {
  it("puts the enabled units in the path in chain order, whatever order they were enabled in", () => {
    const on = new Set<ChainKey>(["slowdown", "lowPass", "reverb", "vocalCut"]);
    expect(livePath((key) => on.has(key))).toEqual(["lowPass", "vocalCut", "reverb", "slowdown"]);
    expect(pathLinks(["lowPass", "reverb"]).map(linkId)).toEqual([
      "entry>lowPass",
      "lowPass>reverb",
      "reverb>exit",
    ]);
    expect(pathLinks([]).map(linkId)).toEqual(["entry>exit"]);
  });

  // [case, from, to, ramps as "link target start end" in fades, settle in fades]
  const PLANS: [string, ChainKey[], ChainKey[], string[], number][] = [
    [
      "a unit comes in: fed first, then crossfaded with the link it replaces",
      [],
      ["reverb"],
      ["entry>reverb 1 0 1", "reverb>exit 1 1 2", "entry>exit 0 1 2"],
      2,
    ],
    [
      "a unit goes out: crossfaded first, then starved, then one fade of silence",
      ["lowPass", "reverb"],
      ["lowPass"],
      ["lowPass>exit 1 0 1", "reverb>exit 0 0 1", "lowPass>reverb 0 1 2"],
      3,
    ],
    [
      "one comes in while another goes out",
      ["lowPass"],
      ["chorus"],
      ["entry>chorus 1 0 1", "chorus>exit 1 1 2", "entry>lowPass 0 2 3", "lowPass>exit 0 1 2"],
      4,
    ],
  ];

  it.each(PLANS)("%s", (_case, from, to, expected, settle) => {
    const plan = planRouting(from, to, F);
    const described = plan.ramps.map(
      (r) => `${linkId(r)} ${r.target} ${Math.round(r.start / F)} ${Math.round(r.end / F)}`,
    );
    expect(described.sort()).toEqual([...expected].sort());
    expect(plan.settleAfter).toBeCloseTo(settle * F, 9);
  });

  it("switches at once when no fade is wanted", () => {
    const plan = planRouting(["lowPass"], ["reverb", "slowdown"], 0);
    expect(plan.ramps.length).toBeGreaterThan(0);
    expect(plan.ramps.every((r) => r.start === 0 && r.end === 0)).toBe(true);
    expect(plan.settleAfter).toBe(0);
  });

  it("never dips or doubles the sound, warms a unit up before it is heard, starves it once unheard", () => {
    const random = mulberry32(12);
    const faults: string[] = [];
    const unit = (port: Port): port is ChainKey => port !== "entry" && port !== "exit";
    for (let round = 0; round < 200; round++) {
      const from = subset(random);
      const to = subset(random);
      const plan = planRouting(from, to, F);
      const coming = (port: Port) => unit(port) && !from.includes(port);
      const going = (port: Port) => unit(port) && !to.includes(port);
      const fault = (what: string) => faults.push(`${from} to ${to}: ${what}`);
      for (let t = -F; t <= plan.settleAfter + F; t += F / 4) {
        const heard = transmission(levelsAt(from, plan.ramps, t));
        if (Math.abs(heard - 1) > 1e-9) fault(`${heard} heard at ${t}`);
      }
      for (const ramp of plan.ramps) {
        // A unit coming in is heard only once it has been fed for a whole fade.
        if (ramp.target === 1 && coming(ramp.from) && !coming(ramp.to)) {
          const fed = plan.ramps.find((r) => r.to === ramp.from && r.target === 1);
          if (!fed || ramp.start < fed.end - 1e-12) fault(`${linkId(ramp)} heard before fed`);
        }
        // A unit going out is starved only once unheard, then runs a fade on silence.
        if (ramp.target === 0 && going(ramp.to)) {
          const heard = plan.ramps.filter((r) => r.from === ramp.to && !going(r.to));
          if (heard.some((r) => ramp.start < r.end - 1e-12)) fault(`${linkId(ramp)} starved heard`);
          if (plan.settleAfter < ramp.end + F - 1e-12) fault(`${linkId(ramp)} settles unflushed`);
        }
      }
      const settled = levelsAt(from, plan.ramps, plan.settleAfter);
      const up = [...settled].filter(([, level]) => level === 1).map(([id]) => id);
      if (up.sort().join() !== pathLinks(to).map(linkId).sort().join()) fault(`settles on ${up}`);
    }
    expect(faults).toEqual([]);
  });
});
