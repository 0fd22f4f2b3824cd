import type { ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { playFile, sinkOf, stopProcess, toneAmplitude, toneFile } from "./harness/sound-server";
import { Driver, type HostSession } from "./harness/webdriver";

const TONE_HZ = 440;
// The tone file's amplitude.
const TONE = 0.25;
// Half a second of 48 kHz stereo float frames.
const ENOUGH_BYTES = 24_000 * 8;

interface Seen {
  status: number;
  type: string | null;
  sizes: number[];
  ended: boolean;
  error: string | null;
}

// The raw stream of a channel the page's bridge does not read itself, fetched in the page, so every
// chunk is seen as WebKit hands it over. `askFirst`: the request goes out before the capture
// starts; otherwise after `start_capture` has resolved the channel.
const CAPTURE_RAW = `
  const [askFirst] = args;
  const host = window.__hushwave.host;
  const channel = host.createChannel(() => {});
  // The chunks themselves stay apart: the driver would serialise them with every look at the rest.
  const seen = (window.__raw = { status: 0, type: null, sizes: [], ended: false, error: null });
  const chunks = (window.__rawChunks = []);
  const read = async () => {
    const response = await fetch('hushwave://app/_host/channel-bytes?id=' + channel.id);
    seen.status = response.status;
    seen.type = response.headers.get('content-type');
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      seen.sizes.push(value.byteLength);
      chunks.push(value);
    }
    seen.ended = true;
  };
  const reading = () => read().catch((error) => { seen.error = String(error); });
  if (askFirst) reading();
  await host.invoke('start_capture', { channel, targetId: 'system' });
  if (!askFirst) reading();`;

const RECEIVED = "window.__raw.sizes.reduce((a, b) => a + b, 0)";

// The last `frames` frames received, as numbers.
const LAST_FRAMES = `
  const [frames] = args;
  const all = new Uint8Array(${RECEIVED});
  let at = 0;
  for (const chunk of window.__rawChunks) { all.set(chunk, at); at += chunk.byteLength; }
  const floats = new Float32Array(all.buffer, 0, all.byteLength >> 2);
  return Array.from(floats.subarray(Math.max(0, floats.length - frames * 2)));`;

describe("a channel's byte stream in the real web view", () => {
  let driver: Driver;
  let host: HostSession;
  let player: ChildProcess | undefined;

  beforeAll(async () => {
    const work = mkdtempSync(join(tmpdir(), "hushwave-e2e-bytes-"));
    player = playFile("fake_speakers", toneFile(work, [TONE_HZ], 120, TONE));
    const deadline = Date.now() + 10_000;
    while (sinkOf(player.pid ?? 0) === null && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 50));
    driver = await Driver.start({ dataHome: join(work, "data") });
    host = await driver.launch();
  });
  afterAll(async () => {
    await host?.invoke("stop_capture").catch(() => {});
    await host?.close();
    await driver?.stop();
    await stopProcess(player);
  });

  it.each([
    ["the page asks for the stream first", true],
    ["the capture resolves the channel first", false],
  ])(
    "%s: captured sound streams as it comes, whole frames, until stop_capture",
    async (_, askFirst) => {
      await host.run(CAPTURE_RAW, askFirst);
      await host.waitFor(`return ${RECEIVED} >= ${ENOUGH_BYTES};`);
      const streaming = await host.run<Seen>("return window.__raw;");
      expect(streaming.status).toBe(200);
      expect(streaming.type).toBe("application/octet-stream");
      expect(streaming.ended, "bytes arrive while the capture runs, not at its end").toBe(false);

      // The tone as written: left and right alike, at its amplitude.
      const tail = Float32Array.from(await host.run<number[]>(LAST_FRAMES, 12_000));
      expect(toneAmplitude(tail, TONE_HZ)).toBeGreaterThan(TONE * 0.8);
      expect(toneAmplitude(tail, TONE_HZ)).toBeLessThan(TONE * 1.2);
      for (let i = 0; i < tail.length; i += 2) expect(tail[i + 1]).toBe(tail[i]);

      await host.invoke("stop_capture");
      const ended = await host.waitFor<Seen>("return window.__raw.ended && window.__raw;");
      expect(ended.error).toBeNull();
      expect(ended.sizes.reduce((a, b) => a + b, 0) % 8, "whole frames only").toBe(0);
    },
  );

  it("the page's bridge hands a byte channel's listener whole frames, each in a buffer of its own", async () => {
    await host.run(`
      const host = window.__hushwave.host;
      const seen = (window.__framed = { sizes: [], shared: 0 });
      const buffers = new Set();
      const channel = host.createChannel((frames) => {
        seen.sizes.push(frames instanceof ArrayBuffer ? frames.byteLength : -1);
        if (buffers.has(frames)) seen.shared++;
        buffers.add(frames);
      }, { bytes: true });
      await host.invoke('start_capture', { channel, targetId: 'system' });`);
    const sizes = await host.waitFor<number[]>(
      `const s = window.__framed.sizes; return s.reduce((a, b) => a + b, 0) >= ${ENOUGH_BYTES} && s;`,
    );
    await host.invoke("stop_capture");
    expect(sizes.filter((size) => size <= 0 || size % 8 !== 0)).toEqual([]);
    expect(await host.run<number>("return window.__framed.shared;")).toBe(0);
  });
});
