import { describe, expect, it, vi } from "vitest";
import { FakeHost } from "../../src/host/fake-host";
import { openCaptureStream } from "../../src/player/capture-stream";
import type { CaptureHooks } from "../../src/player/player";
import { createPlayerStore } from "../../src/player/player-store";
import {
  captureChannel,
  commandNames,
  deferred,
  FakeWorkletNode,
  makePlayer,
  settle,
  wire,
  withFakeCaptureGlobals,
} from "./fakes";

/** Every capture and native-playback field as before any capture. */
const IDLE = {
  systemCaptureActive: false,
  systemCaptureTargetId: null,
  systemCaptureTargetName: null,
  systemCaptureTargetBundleId: null,
  systemCaptureBufferLatencyMs: null,
  systemCaptureBufferFrames: null,
  systemCaptureUnderruns: 0,
  systemCaptureDroppedFrames: 0,
  systemCaptureBuffering: true,
  nativePlaybackActive: false,
  nativePlaybackDeviceName: null,
  nativePlaybackBufferedFrames: 0,
  nativePlaybackUnderruns: 0,
  nativePlaybackDroppedFrames: 0,
  mediaSession: null,
};

const quiet = withFakeCaptureGlobals();

/** Nothing of a capture is left running: host, node, engine source, tap, monitor, poll. */
function expectReleased(made: ReturnType<typeof makePlayer>) {
  const { engine } = made;
  for (const node of FakeWorkletNode.created) {
    expect(node.disconnected).toBe(true);
    expect(node.port.onmessage).toBeNull();
  }
  expect(engine.source).toBeNull();
  expect(engine.sourceActive).toBe(false);
  expect(engine.tap).toBeNull();
  expect(engine.monitor).toBe(true);
  expect(vi.getTimerCount()).toBe(0);
}

describe("startSystemCapture", () => {
  it("stops the radio, wires the jitter buffer into the engine and hands over to native playback", async () => {
    const made = makePlayer();
    const { player, engine, host, media } = made;
    const setSinkId = vi.fn(async () => {
      throw new Error("NotAllowedError");
    });
    Object.assign(engine.audioContext, { setSinkId });
    await player.playStation("lofi-girl");
    await settle();
    player.setVolume(0.5);

    await player.startSystemCapture("pid:4242");

    expect(commandNames(host)).toEqual([
      "start_capture",
      "get_capture_status",
      "start_native_output_playback",
      "get_native_output_playback_status",
    ]);
    expect(wire(host.calls[0]?.args)).toEqual({
      channel: { $channel: expect.any(Number) },
      targetId: "pid:4242",
    });
    expect(host.calls[2]?.args).toEqual({ deviceId: null });
    expect(engine.audioContext.modules).toEqual(["/worklets/system-audio-source-processor.js"]);
    const [node, ...more] = FakeWorkletNode.created;
    expect(more).toEqual([]);
    expect(node?.name).toBe("system-audio-source-processor");
    expect(node?.options).toEqual({
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
    });
    expect(engine.source).toBe(node);
    expect(engine.sourceActive).toBe(true);
    expect(engine.volume).toBe(0.5);
    expect(engine.effects.at(-1)).toEqual(player.getState().effectSettings);
    // Heard once: through native playback, not the web view.
    expect(engine.monitor).toBe(false);
    expect(engine.tap).toBeTypeOf("function");
    expect(media.src).toBe("");
    expect(player.getState()).toMatchObject({
      status: "idle",
      systemCaptureActive: true,
      systemCaptureTargetId: "pid:4242",
      systemCaptureTargetName: "Tone Player",
      systemCaptureTargetBundleId: "org.example.tone",
      systemCaptureBuffering: true,
      error: null,
      nativePlaybackActive: true,
      nativePlaybackDeviceName: "Fake Speakers",
      nativePlaybackError: null,
    });
    // A refused routing of the web view's own output does not stop the start.
    expect(setSinkId).toHaveBeenCalledWith("default");
  });

  it("gives the node runs of frames off the byte stream in batches, a large run without a copy", async () => {
    const { player, host } = makePlayer();
    await player.startSystemCapture();
    const node = FakeWorkletNode.created[0];
    const frames = (count: number, from: number) =>
      new Uint8Array(Float32Array.from({ length: 2 * count }, (_, i) => from + i).buffer);
    // 10 ms blocks wait until a batch of at least 1024 frames is gathered, then go in order.
    for (const from of [0, 960, 1920]) host.emitBytes(captureChannel(host), frames(480, from));
    expect(node?.posted).toHaveLength(1);
    const batch = new Float32Array(node?.posted[0]?.message as ArrayBuffer);
    expect(batch).toHaveLength(2 * 1440);
    expect(batch.every((value, i) => value === i)).toBe(true);
    const large = frames(1024, 0);
    expect(host.emitBytes(captureChannel(host), large)).toBe(true);
    expect(node?.posted[1]?.message).toBe(large.buffer);
    expect(node?.posted[1]?.transfer).toEqual([large.buffer]);
    // A frame split across chunks is counted once complete.
    const split = frames(1024, 5);
    host.emitBytes(captureChannel(host), split.slice(0, 5));
    expect(node?.posted).toHaveLength(2);
    host.emitBytes(captureChannel(host), split.slice(5));
    expect(new Float32Array(node?.posted[2]?.message as ArrayBuffer)).toEqual(
      new Float32Array(split.buffer),
    );
  });

  it("hands channel blocks to the node as a transferred copy and merges only its statistics", async () => {
    const { player, host } = makePlayer();
    await player.startSystemCapture();
    const node = FakeWorkletNode.created[0];
    const block = Float32Array.from({ length: 2048 }, (_, i) => i / 2048);
    host.emit(captureChannel(host), block);
    const posted = node?.posted[0];
    expect(posted?.transfer).toEqual([posted?.message]);
    expect(posted?.message).not.toBe(block.buffer);
    expect(new Float32Array(posted?.message as ArrayBuffer)).toEqual(block);

    node?.send({
      type: "stats",
      latencyMs: 85,
      bufferedFrames: 4096,
      droppedFrames: 2048,
      underruns: 3,
      buffering: false,
    });
    node?.send({ type: "samples", latencyMs: 1 });
    node?.send("garbage");
    expect(player.getState()).toMatchObject({
      systemCaptureBufferLatencyMs: 85,
      systemCaptureBufferFrames: 4096,
      systemCaptureDroppedFrames: 2048,
      systemCaptureUnderruns: 3,
      systemCaptureBuffering: false,
    });
  });

  it("an unreadable capture status does not fail the start: the given id stands, names are null", async () => {
    const { player, host } = makePlayer();
    host.on("get_capture_status", () => {
      throw new Error("status lock poisoned");
    });
    await player.startSystemCapture("pid:77");
    expect(player.getState()).toMatchObject({
      systemCaptureActive: true,
      systemCaptureTargetId: "pid:77",
      systemCaptureTargetName: null,
      systemCaptureTargetBundleId: null,
      error: null,
      nativePlaybackActive: true,
    });
  });

  type Breaker = (made: ReturnType<typeof makePlayer>, hooks: Partial<CaptureHooks>) => void;
  it.each<[string, Breaker, string, boolean]>([
    [
      "no audio context",
      ({ engine }) => {
        engine.withoutContext = true;
      },
      "System capture failed: No AudioContext",
      false,
    ],
    [
      "the processor module does not load",
      ({ engine }) => {
        engine.audioContext.addModuleError = new Error("module script failed");
      },
      "System capture failed: module script failed",
      false,
    ],
    [
      "the host refuses start_capture",
      ({ host }) => {
        host.on("start_capture", () => {
          throw new Error("No capture target matches pid:999.");
        });
      },
      "System capture failed: No capture target matches pid:999.",
      false,
    ],
    [
      "the now-playing poller does not start",
      (_, hooks) => {
        hooks.startNowPlayingPoller = () => {
          throw "poller busy";
        };
      },
      "System capture failed: poller busy",
      true,
    ],
  ])("%s: nothing is left running and error says why", async (_, breakIt, text, captured) => {
    const hooks: Partial<CaptureHooks> = {};
    const made = makePlayer({ captureHooks: hooks });
    breakIt(made, hooks);
    await expect(made.player.startSystemCapture("pid:999")).resolves.toBeUndefined();

    expect(made.player.getState()).toMatchObject({
      ...IDLE,
      error: text,
      nativePlaybackError: null,
    });
    expectReleased(made);
    const names = commandNames(made.host);
    expect(names).not.toContain("start_native_output_playback");
    expect(names).toContain("stop_native_output_playback");
    // Only a capture the host began is stopped.
    expect(names.includes("stop_capture")).toBe(captured);
  });

  it.each([
    [
      "the host refuses native playback",
      (made: ReturnType<typeof makePlayer>) => {
        made.host.on("start_native_output_playback", () => {
          throw new Error("No native output device matches pulse:gone.");
        });
      },
      "No native output device matches pulse:gone.",
    ],
    [
      "the device runs at another rate",
      (made: ReturnType<typeof makePlayer>) => {
        made.engine.audioContext.sampleRate = 44_100;
      },
      "Native playback is running at 48000 Hz, but the web audio graph is 44100 Hz.",
    ],
  ])("%s: capture runs on through the web view's output and says why", async (_, breakIt, text) => {
    const made = makePlayer();
    breakIt(made);
    await made.player.startSystemCapture();
    const { engine, player } = made;
    expect(player.getState()).toMatchObject({
      systemCaptureActive: true,
      systemCaptureTargetId: "system",
      systemCaptureTargetName: "Entire System",
      error: null,
      nativePlaybackActive: false,
      nativePlaybackError: text,
    });
    expect(engine.monitor).toBe(true);
    expect(engine.tap).toBeNull();
    expect(engine.source).toBe(FakeWorkletNode.created[0]);
    expect(vi.getTimerCount()).toBe(0);
    expect(quiet.warn).toHaveBeenCalledWith(
      "[capture] native playback failed, falling back to monitor:",
      expect.objectContaining({ message: text }),
    );
  });

  it("a start while capturing replaces the host's capture instead of doubling it", async () => {
    const { player, host, engine } = makePlayer();
    await player.startSystemCapture("pid:1");
    await player.startSystemCapture("pid:2");
    expect(commandNames(host).filter((n) => /capture$|native_output_playback$/.test(n))).toEqual([
      "start_capture",
      "start_native_output_playback",
      "stop_native_output_playback",
      "stop_capture",
      "start_capture",
      "start_native_output_playback",
    ]);
    const [first, second] = FakeWorkletNode.created;
    expect(first?.disconnected).toBe(true);
    expect(engine.source).toBe(second);
    expect(player.getState()).toMatchObject({
      systemCaptureTargetId: "pid:2",
      nativePlaybackActive: true,
    });
  });
});

describe("stopping a capture", () => {
  it.each(["stopSystemCapture", "fullStop"] as const)(
    "%s releases the host's capture, the node, the tap and the poll",
    async (how) => {
      const pauseCapturedApp = vi.fn(async () => {});
      const made = makePlayer({ captureHooks: { pauseCapturedApp } });
      const { player, host } = made;
      await player.startSystemCapture("pid:4242");
      const channel = captureChannel(host);
      await player[how]();

      expect(commandNames(host).slice(-2)).toEqual(["stop_native_output_playback", "stop_capture"]);
      expect(pauseCapturedApp).toHaveBeenCalledTimes(1);
      expect(player.getState()).toMatchObject({ ...IDLE, error: null });
      expectReleased(made);
      // Blocks still in flight reach nothing.
      host.emit(channel, [0.1, 0.1]);
      expect(FakeWorkletNode.created[0]?.posted).toEqual([]);
    },
  );

  it("stopSystemCapture without a capture still stops native playback and clears mediaSession, without pausing", async () => {
    const pauseCapturedApp = vi.fn(async () => {});
    const store = createPlayerStore();
    const { player, host } = makePlayer({ store, captureHooks: { pauseCapturedApp } });
    store.patch({
      mediaSession: {
        title: "t",
        artist: null,
        album: null,
        artwork: null,
        duration: 0,
        position: 0,
        playing: true,
        appName: null,
        lastUpdatedAt: 1,
      },
    });
    await player.stopSystemCapture();
    expect(commandNames(host)).toEqual(["stop_native_output_playback"]);
    expect(pauseCapturedApp).not.toHaveBeenCalled();
    expect(player.getState().mediaSession).toBeNull();
  });

  it.each(["stopSystemCapture", "playStation"] as const)(
    "%s while a start awaits the host ends with no capture running",
    async (how) => {
      const made = makePlayer();
      const { player, host } = made;
      const gate = deferred<null>();
      host.on("start_capture", () => gate.promise);
      const start = player.startSystemCapture();
      await settle();
      const stop =
        how === "playStation" ? player.playStation("lofi-girl") : player.stopSystemCapture();
      gate.resolve(null);
      await Promise.all([start, stop]);
      await settle();

      expect(commandNames(host)).toContain("stop_capture");
      expect(player.getState()).toMatchObject({
        systemCaptureActive: false,
        nativePlaybackActive: false,
      });
      expect(made.engine.tap).toBeNull();
      expect(FakeWorkletNode.created[0]?.disconnected).toBe(true);
      expect(player.getState().status).toBe(how === "playStation" ? "playing" : "idle");
    },
  );
});

describe("openCaptureStream", () => {
  const floats = (values: number[]) => new Float32Array(values);
  it.each<[string, unknown, number[] | null]>([
    ["a plain array, nulls as 0", [0.5, null, -1, 0.25], [0.5, 0, -1, 0.25]],
    ["an ArrayBuffer", floats([0.125, -0.125]).buffer, [0.125, -0.125]],
    ["a string", "0.5,0.5", null],
    ["an object", { samples: [0.5] }, null],
    ["null", null, null],
  ])("%s", async (_, payload, expected) => {
    const host = new FakeHost({ start_capture: () => null });
    const got: Float32Array[] = [];
    await openCaptureStream(host, "system", (block) => got.push(block));
    host.emit(1, payload);
    expect(got.map((block) => Array.from(block))).toEqual(expected ? [expected] : []);
  });

  it("reads the channel as bytes and says which blocks are the handler's own to give away", async () => {
    const host = new FakeHost({ start_capture: () => null });
    const got: [number[], boolean][] = [];
    await openCaptureStream(host, "system", (block, owned) => got.push([Array.from(block), owned]));
    host.emitBytes(1, new Uint8Array(new Float32Array([0.5, -0.5]).buffer));
    host.emit(1, [0.25, -0.25]);
    host.emit(1, new Float32Array([1, -1]));
    host.emit(1, new ArrayBuffer(6)); // not whole floats: its whole one is read, from a copy
    expect(got).toEqual([
      [[0.5, -0.5], true],
      [[0.25, -0.25], true],
      [[1, -1], false],
      [[0], false],
    ]);
  });

  it("passes a Float32Array on unchanged and a null target on as null", async () => {
    const host = new FakeHost({ start_capture: () => null });
    const got: Float32Array[] = [];
    await openCaptureStream(host, null, (block) => got.push(block));
    const block = floats([1, 2]);
    host.emit(1, block);
    expect(got[0]).toBe(block);
    expect(wire(host.calls[0]?.args)).toEqual({ channel: { $channel: 1 }, targetId: null });
  });

  it("a refused start rejects with the host's text and its channel delivers nothing", async () => {
    const host = new FakeHost({
      start_capture: () => {
        throw new Error("Capture is not supported on this system.");
      },
    });
    const got: Float32Array[] = [];
    await expect(openCaptureStream(host, "system", (block) => got.push(block))).rejects.toThrow(
      "Capture is not supported on this system.",
    );
    host.emit(1, [1, 1]);
    expect(host.emitBytes(1, new Uint8Array(8))).toBe(false);
    expect(got).toEqual([]);
  });
});
