import { describe, expect, it } from "vitest";
import { BlockBatcher } from "../../src/player/block-batcher";

/** Blocks of the given sample counts, numbered on from where the last one ended. */
function blocks(lengths: number[]): Float32Array[] {
  let next = 0;
  return lengths.map((length) => Float32Array.from({ length }, () => next++));
}

describe("BlockBatcher", () => {
  it.each([
    ["small blocks gather until the batch is full", [4, 4, 4, 4], [8, 8]],
    ["a block over the size goes at once", [10, 2], [10]],
    ["an odd block sends what is gathered, then itself", [4, 3, 4], [4, 3]],
    ["an odd first block goes alone", [3, 8], [3, 8]],
  ])("%s", (_, lengths, sent) => {
    const batches: Float32Array[] = [];
    const batcher = new BlockBatcher(4, (batch) => batches.push(batch));
    for (const block of blocks(lengths)) batcher.push(block, true);
    expect(batches.map((batch) => batch.length)).toEqual(sent);
    // Nothing is lost, reordered or repeated.
    batcher.flush();
    const all = batches.flatMap((batch) => Array.from(batch));
    expect(all).toEqual(Array.from({ length: all.length }, (_, i) => i));
    expect(all).toHaveLength(lengths.reduce((sum, n) => sum + n, 0));
  });

  it("copies a block it does not own and keeps one it does", () => {
    const batches: Float32Array[] = [];
    const batcher = new BlockBatcher(2, (batch) => batches.push(batch));
    const [lent, given] = blocks([4, 4]) as [Float32Array, Float32Array];
    batcher.push(lent, false);
    lent.fill(-1);
    batcher.push(given, true);
    expect(Array.from(batches[0] ?? [])).toEqual([0, 1, 2, 3]);
    expect(batches[1]).toBe(given);
  });
});
