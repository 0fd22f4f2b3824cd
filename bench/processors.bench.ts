// Cost per stereo frame of each worklet processor at 48 kHz, against a plain copy of the same
// buffers measured in the same rounds. Prints figures; asserts nothing about time.
import { describe, expect, it } from "vitest";
import { loadProcessor } from "../web/tests/worklets/worklet-shim";

const RATE = 48000;
const QUANTUM = 128;
const SECONDS = 10;
const RUNS = 7;
const QUANTA = (RATE * SECONDS) / QUANTUM;
const FRAMES = QUANTA * QUANTUM;
const TARGET_NS = 20;

type Step = () => void;

interface Case {
  label: string;
  name: string;
  /** Settings of the unit at intensity 70, so every processor does its full work. */
  params: Record<string, number>;
  messages?: unknown[];
}

const CASES: Case[] = [
  {
    label: "bitcrusher",
    name: "bitcrusher-processor",
    params: { bitDepth: 7.6, sampleRateReduction: 14.3 },
  },
  { label: "pitch wobble", name: "pitch-wobble-processor", params: { speed: 2.19, depth: 14 } },
  { label: "stereo drift", name: "stereo-drift-processor", params: { speed: 0.365, depth: 0.28 } },
  { label: "dropout", name: "dropout-processor", params: { frequency: 0.0035, duration: 0.035 } },
  { label: "slowdown", name: "slowdown-processor", params: { rate: 0.65 } },
  {
    label: "vocal cut",
    name: "vocal-cut-processor",
    params: { amount: 0.7, lowFreq: 195, highFreq: 5100 },
  },
  { label: "output tap, pass-through", name: "output-tap-processor", params: {} },
  {
    label: "output tap, collecting",
    name: "output-tap-processor",
    params: {},
    messages: [{ type: "set-enabled", enabled: true }],
  },
];

// Ten seconds of stereo noise as per-quantum views, made once so the timed loop allocates nothing.
const left = Float32Array.from({ length: FRAMES }, () => Math.random() * 2 - 1);
const right = Float32Array.from({ length: FRAMES }, () => Math.random() * 2 - 1);
const quanta = Array.from({ length: QUANTA }, (_, q) => [
  [left.subarray(q * QUANTUM, (q + 1) * QUANTUM), right.subarray(q * QUANTUM, (q + 1) * QUANTUM)],
]);
const outputs = [[new Float32Array(QUANTUM), new Float32Array(QUANTUM)]];

const copyAll: Step = () => {
  for (let q = 0; q < QUANTA; q++) {
    const input = quanta[q]![0]!;
    const output = outputs[0]!;
    for (let c = 0; c < output.length; c++) {
      const x = input[c]!;
      const y = output[c]!;
      for (let i = 0; i < y.length; i++) y[i] = x[i]!;
    }
  }
};

// The collecting tap must allocate one fresh block per post (its buffer is transferred away);
// this isolates what that allocation alone costs here.
let lastBlock = new Float32Array(0);
const allocateBlocks: Step = () => {
  for (let frame = 0; frame < FRAMES; frame += 2048) lastBlock = new Float32Array(4096);
};

function nsPerFrame(step: Step): number {
  const start = performance.now();
  step();
  return ((performance.now() - start) * 1e6) / FRAMES;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1]!;
}

describe("worklet processors", () => {
  it("print ns per stereo frame against a plain copy", async () => {
    const steps: Step[] = [];
    for (const c of CASES) {
      const harness = (await loadProcessor(c.name, RATE)).create();
      for (const m of c.messages ?? []) harness.port.send(m);
      const { processor, port } = harness;
      const params = harness.params(c.params);
      steps.push(() => {
        for (let q = 0; q < QUANTA; q++) processor.process(quanta[q]!, outputs, params);
        port.posted.length = 0;
      });
    }

    // Rounds interleave the baseline with every processor so machine load hits all alike;
    // round 0 only warms up.
    const baseline: number[] = [];
    const allocation: number[] = [];
    const times: number[][] = CASES.map(() => []);
    for (let round = 0; round <= RUNS; round++) {
      const b = nsPerFrame(copyAll);
      const a = nsPerFrame(allocateBlocks);
      const t = steps.map(nsPerFrame);
      if (round === 0) continue;
      baseline.push(b);
      allocation.push(a);
      for (const [i, ns] of t.entries()) times[i]!.push(ns);
    }

    const base = median(baseline);
    const rows = [
      `${RUNS} runs of ${SECONDS} s stereo at ${RATE} Hz in ${QUANTUM}-frame quanta, median ns per frame`,
      `${"plain copy (baseline)".padEnd(26)} ${base.toFixed(2).padStart(7)}`,
      `${"one block allocation / 2048".padEnd(26)} ${median(allocation).toFixed(2).padStart(7)}`,
      ...CASES.map((c, i) => {
        const ns = median(times[i]!);
        const verdict = ns < TARGET_NS ? "under" : "OVER";
        return `${c.label.padEnd(26)} ${ns.toFixed(2).padStart(7)}  ${(ns / base).toFixed(1).padStart(5)}× copy  ${verdict} ${TARGET_NS} ns`;
      }),
    ];
    console.log(rows.join("\n"));
    expect(times.every((t) => t.length === RUNS) && lastBlock.length === 4096).toBe(true);
  });
});
