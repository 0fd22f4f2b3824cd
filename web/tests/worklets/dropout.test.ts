import { afterEach, describe, expect, it, vi } from "vitest";
import { expectSameChannels, loadProcessor, signal } from "./worklet-shim";

afterEach(() => {
  vi.restoreAllMocks();
});

/** Renders constant 1 on two channels, so the output is the gain; random numbers are scripted. */
async function gains(frames: number, duration: number, random: (call: number) => number) {
  let calls = 0;
  vi.spyOn(Math, "random").mockImplementation(() => random(calls++));
  const ones = new Float32Array(frames).fill(1);
  const [left, right] = (await loadProcessor("dropout-processor"))
    .create()
    .render([ones, ones], { params: { frequency: 0.005, duration } });
  expectSameChannels([right!], [left!]);
  return { gain: Array.from(left!), calls };
}

describe("dropout", () => {
  it("never drops at frequency 0", async () => {
    const input = signal(20000, (i) => Math.sin(i));
    const random = vi.spyOn(Math, "random");
    const [out] = (await loadProcessor("dropout-processor"))
      .create()
      .render([input], { params: { frequency: 0, duration: 0.05 } });
    expectSameChannels([out!], [input]);
    expect(random).not.toHaveBeenCalled();
  });

  it("shapes a 0.05 s dropout at 48 kHz as 64 fade-out, 2272 silent, 64 fade-in and one final frame", async () => {
    const { gain, calls } = await gains(3000, 0.05, (call) => (call === 0 ? 0 : 0.99));
    const fade = Array.from({ length: 64 }, (_, k) => k / 64);
    expect(gain.slice(0, 64)).toEqual(fade.map((g) => 1 - g));
    expect(gain.slice(64, 2336).every((g) => g === 0)).toBe(true);
    expect(gain.slice(2336, 2400)).toEqual(fade);
    expect(gain.slice(2400).every((g) => g === 1)).toBe(true);
    // The chance is drawn once per frame, only while no dropout runs.
    expect(calls).toBe(1 + 3000 - 2401);
  });

  // [duration (s), frames of the dropout = max(F, 64) + 1, gain on frame 64]
  it.each([
    [0, 961, 0], // read as 0.02 s
    [0.0021, 101, 0.4375], // F = 100: the fade-in starts part-way
    [0.0002, 65, 1], // F = 9: straight back to 1 after the fade-out
  ])("with duration %d lasts %d frames, frame 64 at gain %d", async (duration, length, at64) => {
    const { gain } = await gains(length + 100, duration, (call) => (call === 0 ? 0 : 0.99));
    expect(gain[64]).toBe(at64);
    expect(gain[63]).toBe(1 / 64);
    expect(gain[length - 1]).toBe(1);
    expect(gain.slice(64, length - 1).every((g) => g < 1)).toBe(true);
  });

  it("can start the next dropout on the frame after one ends", async () => {
    const { gain } = await gains(2500, 0.05, () => 0);
    expect(gain.slice(2399, 2403)).toEqual([63 / 64, 1, 1, 63 / 64]);
  });
});
