import { describe, expect, it, vi } from "vitest";
import { createPlayerStore } from "../../src/player/player-store";
import {
  commandNames,
  deferred,
  makePlayer,
  playbackStatus,
  settle,
  withFakeCaptureGlobals,
} from "./fakes";

withFakeCaptureGlobals();

interface Push {
  /** The block's first sample, which names it in these tests. */
  first: number;
  done: ReturnType<typeof deferred<null>>;
  answered: boolean;
}

/** A capturing player whose pushes stay outstanding until the test answers them. */
async function pushing() {
  const made = makePlayer();
  const pushes: Push[] = [];
  made.host.onBytes("push_native_output_samples", (body) => {
    const done = deferred<null>();
    const first = new Float32Array(body.buffer, body.byteOffset, 1)[0] ?? Number.NaN;
    pushes.push({ first, done, answered: false });
    return done.promise;
  });
  await made.player.startSystemCapture();
  const tap = (first: number) => {
    const handler = made.engine.tap;
    if (!handler) throw new Error("no tap installed");
    handler(new Float32Array([first, -first]));
  };
  const outstanding = () => pushes.filter((push) => !push.answered).length;
  const answer = async (index: number) => {
    const push = pushes[index];
    if (!push) throw new Error(`no push ${index}`);
    push.answered = true;
    push.done.resolve(null);
    await settle();
  };
  return { ...made, pushes, tap, answer, outstanding };
}

describe("push loop", () => {
  it("pushes blocks one at a time in tap order as their bytes; a 13th waiting block drops the oldest", async () => {
    const { pushes, tap, answer, outstanding, host } = await pushing();
    tap(0.5);
    for (let n = 1; n <= 13; n++) tap(n);
    expect(outstanding()).toBe(1);
    // Interleaved float32, little-endian: 0.5 then -0.5.
    expect(host.posts[0]?.body).toEqual(new Uint8Array([0, 0, 0, 0x3f, 0, 0, 0, 0xbf]));
    expect(commandNames(host)).not.toContain("push_native_output_samples");
    for (let i = 0; i < 13; i++) {
      expect(outstanding()).toBe(1);
      await answer(i);
    }
    expect(pushes.map((p) => p.first)).toEqual([0.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
  });

  it("a loop of an earlier start ends after its push and does not run beside the new one", async () => {
    const { player, pushes, tap, answer, outstanding } = await pushing();
    tap(0);
    tap(1);
    await player.stopNativePlayback();
    await player.startNativePlayback();
    tap(10);
    tap(11);
    expect(outstanding()).toBe(2); // the old push, still unanswered, and the new loop's first
    await answer(0);
    tap(12);
    expect(outstanding()).toBe(1);
    await answer(1);
    await answer(2);
    expect(pushes.map((p) => p.first)).toEqual([0, 10, 11, 12]);
  });

  it("a push of an earlier start that fails afterwards leaves the new playback alone", async () => {
    const { player, pushes, tap, engine } = await pushing();
    tap(0);
    await player.stopNativePlayback();
    await player.startNativePlayback();
    pushes[0]?.done.reject(new Error("Native output playback is not running."));
    await settle();
    expect(player.getState()).toMatchObject({
      nativePlaybackActive: true,
      nativePlaybackError: null,
    });
    expect(engine.tap).toBeTypeOf("function");
  });

  it.each([
    [
      "the host's text",
      "Native output playback is not running.",
      "Native output playback is not running.",
    ],
    [
      "a fallback when it has none",
      "",
      "Unable to stream processed audio into the native output path.",
    ],
  ])("a failed push stops native playback and shows %s", async (_, thrown, shown) => {
    const { player, pushes, tap, engine, host } = await pushing();
    tap(0);
    tap(1);
    pushes[0]?.done.reject(new Error(thrown));
    await settle();
    expect(player.getState()).toMatchObject({
      nativePlaybackActive: false,
      nativePlaybackError: shown,
    });
    expect(engine.tap).toBeNull();
    expect(engine.monitor).toBe(true);
    expect(commandNames(host)).toContain("stop_native_output_playback");
    expect(pushes).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("status poll", () => {
  it("publishes the host's figures every 500 ms, keeps polling after a failure, and ends when playback stops", async () => {
    const { player, host, tap, engine } = await pushing();
    let status = playbackStatus({ bufferedFrames: 6000, underruns: 2, droppedFrames: 512 });
    host.on("get_native_output_playback_status", () => status);
    await vi.advanceTimersByTimeAsync(499);
    expect(player.getState().nativePlaybackBufferedFrames).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(player.getState()).toMatchObject({
      nativePlaybackBufferedFrames: 6000,
      nativePlaybackUnderruns: 2,
      nativePlaybackDroppedFrames: 512,
    });

    host.on("get_native_output_playback_status", () => {
      throw new Error("");
    });
    await vi.advanceTimersByTimeAsync(500);
    expect(player.getState().nativePlaybackError).toBe("Unable to refresh native playback status.");

    status = playbackStatus({ running: false, reason: "Native output stream error: device lost" });
    host.on("get_native_output_playback_status", () => status);
    await vi.advanceTimersByTimeAsync(500);
    expect(player.getState()).toMatchObject({
      nativePlaybackActive: false,
      nativePlaybackError: "Native output stream error: device lost",
    });
    expect(vi.getTimerCount()).toBe(0);
    // The tap stays until a stop, but its blocks now go nowhere.
    expect(engine.monitor).toBe(false);
    const before = host.calls.length;
    tap(1);
    await settle();
    expect(host.calls.length).toBe(before);
  });

  it("a status that arrives after a stop does not bring the playback back", async () => {
    const { player, host } = await pushing();
    const late = deferred<ReturnType<typeof playbackStatus>>();
    host.on("get_native_output_playback_status", () => late.promise);
    await vi.advanceTimersByTimeAsync(500);
    await player.stopSystemCapture();
    late.resolve(playbackStatus({ bufferedFrames: 900 }));
    await settle();
    expect(player.getState()).toMatchObject({
      nativePlaybackActive: false,
      nativePlaybackBufferedFrames: 0,
    });
  });
});

describe("startNativePlayback and stopNativePlayback", () => {
  it.each([
    ["no capture runs", false, true, "Start system capture before enabling native playback."],
    ["the engine has no context", true, false, "Audio engine is not ready."],
  ])("rejects when %s, without asking the host", async (_, capturing, hasContext, text) => {
    const store = createPlayerStore();
    const { player, host, engine } = makePlayer({ store });
    engine.withoutContext = !hasContext;
    store.patch({ systemCaptureActive: capturing });
    await expect(player.startNativePlayback()).rejects.toThrow(text);
    expect(commandNames(host)).toEqual([]);
  });

  it("does nothing when already running", async () => {
    const { player, host } = await pushing();
    const before = host.calls.length;
    await player.startNativePlayback("pulse:other");
    expect(host.calls.length).toBe(before);
  });

  it("a device at another rate is stopped again and named in the rejection, device rate first", async () => {
    const store = createPlayerStore();
    const { player, host, engine } = makePlayer({ store });
    store.patch({ systemCaptureActive: true });
    engine.audioContext.sampleRate = 44_100.4;
    await expect(player.startNativePlayback()).rejects.toThrow(
      "Native playback is running at 48000 Hz, but the web audio graph is 44100 Hz.",
    );
    expect(commandNames(host)).toEqual([
      "start_native_output_playback",
      "stop_native_output_playback",
    ]);
    expect(engine.tap).toBeNull();
    expect(player.getState().nativePlaybackActive).toBe(false);
  });

  it("a stop whose host call fails still returns every field to its initial value", async () => {
    const { player, host } = await pushing();
    host.on("get_native_output_playback_status", () =>
      playbackStatus({ bufferedFrames: 100, underruns: 1, droppedFrames: 1, reason: "x" }),
    );
    await vi.advanceTimersByTimeAsync(500);
    host.on("stop_native_output_playback", () => {
      throw new Error("host gone");
    });
    await player.stopNativePlayback();
    expect(player.getState()).toMatchObject({
      nativePlaybackActive: false,
      nativePlaybackDeviceName: null,
      nativePlaybackBufferedFrames: 0,
      nativePlaybackUnderruns: 0,
      nativePlaybackDroppedFrames: 0,
      nativePlaybackError: null,
    });
  });
});
