import { describe, expect, it } from "vitest";
import { mulberry32 as seeded } from "../../../e2e/harness/seeded-random";
import type { ReverbProfile } from "../../src/constants/effect-settings";
import {
  REVERB_PROFILE_PARAMS,
  type ReverbProfileParams,
  responseLength,
  writeReverbResponse,
} from "../../src/constants/reverb-profiles";

const RATE = 48000;

function synth(
  profile: ReverbProfile,
  random: () => number,
  overrides: Partial<ReverbProfileParams> = {},
): Float32Array[] {
  const params = { ...REVERB_PROFILE_PARAMS[profile], ...overrides };
  const length = responseLength(params, RATE);
  const channels = [new Float32Array(length), new Float32Array(length)];
  writeReverbResponse(channels, profile, RATE, random, params);
  return channels;
}

const peak = (data: Float32Array) => data.reduce((m, x) => Math.max(m, Math.abs(x)), 0);

describe("reverb response synthesis", () => {
  it.each([
    ["studio", 48000, 43200],
    ["hall", 48000, 172800],
    ["cassette", 44100, 31752],
  ] as const)("%s at %d Hz is %d frames", (profile, rate, frames) => {
    expect(responseLength(REVERB_PROFILE_PARAMS[profile], rate)).toBe(frames);
  });

  it("scales the cassette tail from 0.72 at its start to 0.54 at its end", () => {
    // The same noise through the same parameters, with and without the cassette colouring.
    const noReflections = { reflections: 0 };
    const [cassette] = synth("cassette", seeded(7), noReflections);
    const [plain] = synth("room", seeded(7), {
      ...REVERB_PROFILE_PARAMS.cassette,
      ...noReflections,
    });
    const length = cassette!.length;
    for (const i of [0, 1000, length / 2, length - 100]) {
      expect(cassette![i]! / plain![i]!).toBeCloseTo(0.72 - (0.18 * i) / length, 5);
    }
  });

  it("limits a channel whose peak would pass 0.95 and leaves a quieter one as it is", () => {
    // Dense, bright noise of one sign grows far past 1 before limiting.
    const loud = synth("room", () => 0.9999, { brightness: 1, density: 1, reflections: 0 });
    for (const channel of loud) expect(peak(channel)).toBeCloseTo(0.95, 6);
    // With identical noise, the right channel is the left one × 1.03 / 0.97 when nothing is limited.
    const [left, right] = synth("room", () => 0.75);
    expect(peak(right!)).toBeLessThan(0.95);
    for (const i of [500, 5000, 50000]) expect(right![i]! / left![i]!).toBeCloseTo(1.03 / 0.97, 5);
  });

  it("places the early reflections between 8 and about 140 ms", () => {
    const count = REVERB_PROFILE_PARAMS.hall.reflections;
    const [left] = synth("hall", Math.random, { density: 0 });
    const at = [...left!.keys()].filter((i) => left![i] !== 0);
    expect(at.length).toBeGreaterThanOrEqual(count - 1); // two may land on one frame
    expect(at.length).toBeLessThanOrEqual(count);
    expect(at[0]! / RATE).toBeGreaterThanOrEqual(0.004);
    expect(at[0]! / RATE).toBeLessThan(0.012);
    expect(at.at(-1)! / RATE).toBeGreaterThan(0.1);
    expect(at.at(-1)! / RATE).toBeLessThan(0.152);
  });

  it("gives the spring its 25.8 Hz tone", () => {
    const [left] = synth("spring", Math.random, { density: 0, reflections: 0 });
    let crossings = 0;
    for (let i = 1; i < left!.length; i++) if (left![i - 1]! < 0 !== left![i]! < 0) crossings++;
    // Two crossings per cycle over 1.8 s.
    expect(crossings / 2 / 1.8).toBeCloseTo(25.8, 0);
  });
});
