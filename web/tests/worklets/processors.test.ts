import { describe, expect, it } from "vitest";
import { expectSameChannels, loadProcessor, type ParamValue, signal } from "./worklet-shim";

// [name, [param, default, min, max][]]
const DESCRIPTORS: [string, [string, number, number, number][]][] = [
  [
    "bitcrusher-processor",
    [
      ["bitDepth", 8, 4, 16],
      ["sampleRateReduction", 1, 1, 40],
    ],
  ],
  [
    "pitch-wobble-processor",
    [
      ["speed", 0.5, 0.1, 5],
      ["depth", 5, 0, 20],
    ],
  ],
  [
    "stereo-drift-processor",
    [
      ["speed", 0.1, 0.01, 1],
      ["depth", 0, 0, 0.5],
    ],
  ],
  [
    "dropout-processor",
    [
      ["frequency", 0, 0, 0.01],
      ["duration", 0.02, 0, 0.1],
    ],
  ],
  ["slowdown-processor", [["rate", 1, 0.5, 1]]],
  [
    "vocal-cut-processor",
    [
      ["amount", 0, 0, 1],
      ["lowFreq", 200, 80, 500],
      ["highFreq", 5000, 2000, 8000],
    ],
  ],
  ["output-tap-processor", []],
  ["system-audio-source-processor", []],
];

describe("processor registration", () => {
  it.each(DESCRIPTORS)(
    "%s registers under its file name with its parameters",
    async (name, params) => {
      const { descriptors } = await loadProcessor(name);
      expect(descriptors.map((d) => [d.name, d.defaultValue, d.minValue, d.maxValue])).toEqual(
        params,
      );
    },
  );
});

describe("unconnected input", () => {
  // The output tap and the capture source write silence; the others return without touching the output.
  it.each([
    ["bitcrusher-processor", 7],
    ["pitch-wobble-processor", 7],
    ["stereo-drift-processor", 7],
    ["dropout-processor", 7],
    ["slowdown-processor", 7],
    ["vocal-cut-processor", 7],
    ["output-tap-processor", 0],
    ["system-audio-source-processor", 0],
  ])("%s leaves %d in the output and stays alive", async (name, expected) => {
    const { processor, params } = (await loadProcessor(name)).create();
    const outputs = [[new Float32Array(128).fill(7), new Float32Array(128).fill(7)]];
    expect(processor.process([[]], outputs, params())).toBe(true);
    expect(outputs[0]!.every((channel) => channel.every((x) => x === expected))).toBe(true);
  });
});

describe("retired by its unit", () => {
  // Returning false is what makes the engine stop calling a processor that left the live path.
  it.each([
    "bitcrusher-processor",
    "pitch-wobble-processor",
    "stereo-drift-processor",
    "dropout-processor",
    "slowdown-processor",
    "vocal-cut-processor",
  ])("%s runs until retired, then asks not to be called again", async (name) => {
    const { processor, params, port } = (await loadProcessor(name)).create();
    const block = () => [[new Float32Array(128).fill(0.25), new Float32Array(128).fill(0.25)]];
    port.send({ type: "other" });
    expect(processor.process(block(), block(), params())).toBe(true);
    port.send({ type: "retire" });
    expect(processor.process(block(), block(), params())).toBe(false);
    expect(processor.process([[]], block(), params())).toBe(false);
  });
});

describe("mono input on a stereo output", () => {
  // Settings at which each processor should pass its input exactly.
  it.each<[string, Record<string, ParamValue>]>([
    ["bitcrusher-processor", { bitDepth: 16, sampleRateReduction: 1 }],
    ["pitch-wobble-processor", { depth: 0 }],
    ["stereo-drift-processor", { depth: 0 }],
    ["dropout-processor", { frequency: 0 }],
    ["slowdown-processor", { rate: 1 }],
    ["output-tap-processor", {}],
  ])("%s duplicates the channel", async (name, params) => {
    // Values on the 16-bit grid so the bitcrusher's quantiser is exact.
    const mono = signal(1000, (i) => Math.round(Math.sin(i * 0.37) * 30000) / 65536);
    const [left, right] = (await loadProcessor(name)).create().render([mono], {
      params,
      outputChannels: 2,
    });
    expectSameChannels([left!, right!], [mono, mono]);
  });
});
