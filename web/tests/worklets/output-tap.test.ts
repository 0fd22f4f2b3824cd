import { describe, expect, it } from "vitest";
import { expectSameChannels, loadProcessor, type Posted, signal } from "./worklet-shim";

const left = signal(8192, (i) => i / 8192);
const right = signal(8192, (i) => -i / 8192);

/** The interleaved block that frames [from, from + 2048) of the two channels make. */
function block(l: Float32Array, r: Float32Array, from: number): Float32Array {
  const out = new Float32Array(4096);
  for (let i = 0; i < 2048; i++) {
    out[2 * i] = l[from + i]!;
    out[2 * i + 1] = r[from + i]!;
  }
  return out;
}

/** The posted blocks, leaving out the answers to "set-enabled". */
function samples(posted: Posted[]): Float32Array[] {
  const blocks = posted.filter((p) => (p.message as { type: string }).type !== "enabled");
  return blocks.map((p) => {
    const message = p.message as { type: string; samples: Float32Array };
    expect(message.type).toBe("samples");
    expect(p.transfer).toEqual([message.samples.buffer]);
    return message.samples;
  });
}

async function tap() {
  return (await loadProcessor("output-tap-processor")).create();
}

describe("output tap", () => {
  it("passes audio through and posts nothing while disabled", async () => {
    const t = await tap();
    expectSameChannels(t.render([left, right]), [left, right]);
    expect(t.port.posted).toEqual([]);
  });

  it("posts nothing for 2047 frames and one 4096-sample block on the next frame", async () => {
    const t = await tap();
    t.port.send({ type: "set-enabled", enabled: true });
    // The switch is answered, so that an offline render can wait for it.
    expect(t.port.posted.map((p) => p.message)).toEqual([{ type: "enabled", enabled: true }]);
    t.render([left.subarray(0, 2047), right.subarray(0, 2047)], { quanta: [128, 127] });
    expect(samples(t.port.posted)).toEqual([]);
    t.render([left.subarray(2047, 2048), right.subarray(2047, 2048)]);
    expect(samples(t.port.posted)).toEqual([block(left, right, 0)]);
  });

  it.each([
    [
      "set-enabled false",
      [
        { type: "set-enabled", enabled: false },
        { type: "set-enabled", enabled: true },
      ],
    ],
    ["reset", [{ type: "reset" }]],
  ])("discards a partial batch on %s and starts a fresh one", async (_, messages) => {
    const t = await tap();
    t.port.send({ type: "set-enabled", enabled: true });
    t.render([left.subarray(0, 1000), right.subarray(0, 1000)]);
    for (const m of messages) t.port.send(m);
    t.render([left.subarray(1000), right.subarray(1000)]);
    expect(samples(t.port.posted)).toEqual([
      block(left, right, 1000),
      block(left, right, 3048),
      block(left, right, 5096),
    ]);
  });

  it("ignores messages that are not objects, and stays disabled for a false-ish flag", async () => {
    const t = await tap();
    for (const m of [null, "reset", 1, { type: "set-enabled", enabled: 0 }]) t.port.send(m);
    t.render([left, right]);
    expect(t.port.posted.map((p) => p.message)).toEqual([{ type: "enabled", enabled: false }]);
  });

  it("duplicates a mono input into both halves of each posted frame", async () => {
    const t = await tap();
    t.port.send({ type: "set-enabled", enabled: true });
    expectSameChannels(t.render([left], { outputChannels: 2 }), [left, left]);
    expect(samples(t.port.posted)).toEqual([0, 2048, 4096, 6144].map((f) => block(left, left, f)));
  });
});
