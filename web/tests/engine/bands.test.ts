import { describe, expect, it } from "vitest";
import { averageBands } from "../../src/engine/bands";

// Bin i holds i, so each band's average is the middle of its bin range.
const ramp = Uint8Array.from({ length: 128 }, (_, i) => i);

describe("frequency bands", () => {
  it("averages 8 bins per band for 16 bands", () => {
    expect(averageBands(ramp, 16)).toEqual(Array.from({ length: 16 }, (_, b) => b * 8 + 4));
  });

  it("averages 42 bins per band for 3 bands and leaves the last 2 bins out", () => {
    const bins = ramp.slice();
    bins[126] = 255;
    bins[127] = 255;
    expect(averageBands(bins, 3)).toEqual([21, 63, 105]);
  });

  it("rounds to the nearest whole number", () => {
    expect(averageBands(Uint8Array.from([1, 2, 0, 1]), 2)).toEqual([2, 1]);
  });

  it.each([0, 129, 1000])("gives %d zeros when no bin falls to a band", (count) => {
    expect(averageBands(ramp, count)).toEqual(new Array(count).fill(0));
  });
});
