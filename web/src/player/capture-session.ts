import type { EffectSettings } from "../constants/effect-settings";
import { logFailure, runLogged } from "../log/log-failure";
import { BlockBatcher } from "./block-batcher";
import { type CaptureHandle, openCaptureStream } from "./capture-stream";
import type { CaptureStatus } from "./capture-types";
import type { MediaSessionControl } from "./media-session";
import type { OneAtATime } from "./one-at-a-time";
import { messageOf, type PlayerHost } from "./player-host";
import type { PlayerState } from "./player-state";
import type { PlayerStore } from "./player-store";
import type { NativePlayback } from "./push-loop";

export const SOURCE_MODULE = "/worklets/system-audio-source-processor.js";
export const SOURCE_PROCESSOR = "system-audio-source-processor";

/** A quarter of the jitter buffer's 4096-frame prefill, about 21 ms. */
const BATCH_FRAMES = 1024;

const NO_CONTEXT = "No AudioContext";
const CAPTURE_FAILED = "System capture failed: ";
const ROUTING_FAILED = "Unable to route processed audio to the selected output.";

/** What the full stop clears of a capture; the statistics are `resetCaptureStats`'s. */
export const CAPTURE_TARGET_CLEARED = {
  systemCaptureActive: false,
  systemCaptureTargetId: null,
  systemCaptureTargetName: null,
  systemCaptureTargetBundleId: null,
} as const satisfies Partial<PlayerState>;

const CAPTURE_STATS_RESET = {
  systemCaptureBufferLatencyMs: null,
  systemCaptureBufferFrames: null,
  systemCaptureUnderruns: 0,
  systemCaptureDroppedFrames: 0,
  systemCaptureBuffering: true,
} as const satisfies Partial<PlayerState>;

/** The jitter buffer's fill report. */
interface StatsMessage {
  type: "stats";
  latencyMs: number;
  bufferedFrames: number;
  droppedFrames: number;
  underruns: number;
  buffering: boolean;
}

/** The engine's side of a capture: the captured audio becomes its program source. */
export interface CaptureEngine {
  readonly context: AudioContext | null;
  connectNode(node: AudioNode): void;
  disconnectStream(): void;
  setEffects(settings: EffectSettings): void;
  setSourceActive(active: boolean): void;
  setVolume(volume: number): void;
}

export interface CaptureSessionDeps {
  store: PlayerStore;
  host: PlayerHost;
  engine: CaptureEngine;
  media: MediaSessionControl;
  native: NativePlayback;
  /** Shared with every other operation that starts or stops native playback. */
  oneAtATime: OneAtATime;
  ensureEngine(): Promise<void>;
  /** The radio's `stop`. */
  stopRadio(): void;
  routeContextToDevice(context: AudioContext, deviceId: string): Promise<void>;
  refreshRoutingState(extra?: Partial<PlayerState>): void;
  effectiveVolume(): number;
  applyEffectiveVolume(): void;
  nativeOutputDeviceId(): Promise<string | null>;
}

/** The capture session: the host's capture, the jitter-buffer node and the hand-over to native playback. */
export function createCaptureSession(deps: CaptureSessionDeps) {
  const { store, engine, media, native, oneAtATime } = deps;
  let handle: CaptureHandle | null = null;
  let node: AudioWorkletNode | null = null;
  let startsPending = 0;
  let stopping: Promise<void> | null = null;

  function resetCaptureStats(): void {
    store.patch(CAPTURE_STATS_RESET);
  }

  async function teardownCapture(): Promise<void> {
    const stream = handle;
    const source = node;
    handle = null;
    node = null;
    if (stream) await stream.stop().catch(logFailure("[capture]", "stopping the host's capture"));
    if (source) {
      source.port.onmessage = null;
      source.disconnect();
    }
    engine.disconnectStream();
    engine.setSourceActive(false);
  }

  function applyStats(data: unknown): void {
    if (typeof data !== "object" || data === null) return;
    const stats = data as Partial<StatsMessage>;
    if (stats.type !== "stats") return;
    store.patch({
      systemCaptureBufferLatencyMs: stats.latencyMs ?? null,
      systemCaptureBufferFrames: stats.bufferedFrames ?? null,
      systemCaptureUnderruns: stats.underruns ?? 0,
      systemCaptureDroppedFrames: stats.droppedFrames ?? 0,
      systemCaptureBuffering: stats.buffering ?? true,
    });
  }

  /** Not routing the web view's output must not keep the user from hearing the capture. */
  async function routeOutput(context: AudioContext): Promise<void> {
    const { outputDeviceId } = store.getState();
    if (!outputDeviceId) return;
    try {
      await deps.routeContextToDevice(context, outputDeviceId);
    } catch (error) {
      const reason = error instanceof Error && error.message ? error.message : ROUTING_FAILED;
      deps.refreshRoutingState({ outputDeviceRoutingReason: reason });
    }
  }

  async function createSourceNode(context: AudioContext): Promise<AudioWorkletNode> {
    await context.audioWorklet.addModule(SOURCE_MODULE);
    const created = new AudioWorkletNode(context, SOURCE_PROCESSOR, {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
    });
    created.port.onmessage = (event: MessageEvent) => applyStats(event.data);
    return created;
  }

  /** Everything up to the hand-over to native playback; any failure fails the start. */
  async function begin(targetId: string | null): Promise<void> {
    if (store.getState().systemCaptureActive) await end();
    if (store.getState().status !== "idle") deps.stopRadio();
    await deps.ensureEngine();
    resetCaptureStats();
    const context = engine.context;
    if (!context) throw new Error(NO_CONTEXT);
    await routeOutput(context);

    const created = await createSourceNode(context);
    node = created;
    engine.connectNode(created);
    engine.setEffects(store.getState().effectSettings);
    engine.setSourceActive(true);
    engine.setVolume(deps.effectiveVolume());

    // Given away to the audio thread, a batch at a time.
    const batches = new BlockBatcher(BATCH_FRAMES, (batch) => {
      if (node === created) created.port.postMessage(batch.buffer, [batch.buffer]);
    });
    handle = await openCaptureStream(deps.host, targetId, (samples, owned) => {
      if (node === created) batches.push(samples, owned);
    });
    const status = await deps.host
      .invoke<CaptureStatus>("get_capture_status")
      .catch(logFailure<CaptureStatus | null>("[capture]", "reading the capture status", null));
    store.patch({
      systemCaptureActive: true,
      systemCaptureTargetId: status?.targetId ?? targetId ?? "system",
      systemCaptureTargetName: status?.target ?? null,
      systemCaptureTargetBundleId: status?.targetBundleId ?? null,
      systemCaptureBuffering: true,
      error: null,
    });
    await media.startNowPlayingPoller();
  }

  async function start(targetId: string | null): Promise<void> {
    try {
      await begin(targetId);
    } catch (error) {
      await runLogged("[capture]", "stopping native playback", native.stop);
      await runLogged("[capture]", "tearing down capture", teardownCapture);
      store.patch({
        ...CAPTURE_TARGET_CLEARED,
        ...CAPTURE_STATS_RESET,
        error: CAPTURE_FAILED + messageOf(error),
      });
      return;
    }
    await native.startOrFallBack(await deps.nativeOutputDeviceId());
  }

  async function end(): Promise<void> {
    await media.pauseCapturedApp();
    await media.stopNowPlayingPoller();
    await native.stop();
    await teardownCapture();
    store.patch({
      ...CAPTURE_TARGET_CLEARED,
      ...CAPTURE_STATS_RESET,
      mediaSession: null,
      error: null,
    });
    deps.applyEffectiveVolume();
  }

  const stopSystemCapture = () => oneAtATime(end);

  return {
    /** Never rejects: a failure is written to `error`. */
    startSystemCapture(targetId: string | null = "system"): Promise<void> {
      startsPending += 1;
      return oneAtATime(() => start(targetId)).finally(() => {
        startsPending -= 1;
      });
    },

    stopSystemCapture,

    /** A station takes over from a capture, also one still starting; overlapping requests share the one stop. */
    stopBeforeStation(): Promise<void> {
      if (stopping) return stopping;
      if (!store.getState().systemCaptureActive && startsPending === 0) return Promise.resolve();
      const stop = stopSystemCapture().finally(() => {
        if (stopping === stop) stopping = null;
      });
      stopping = stop;
      return stop;
    },

    /** Moves native playback of a running capture to another device, falling back as a start does. */
    moveNativePlayback(deviceId: string | null): Promise<void> {
      return oneAtATime(async () => {
        if (!store.getState().systemCaptureActive) return;
        await native.stop();
        await native.startOrFallBack(deviceId);
      });
    },

    /** The full stop's share: each step runs even when the one before it failed. */
    releaseForFullStop(): Promise<void> {
      return oneAtATime(async () => {
        await media.pauseCapturedApp();
        await media.stopNowPlayingPoller();
        await runLogged("[capture]", "stopping native playback", native.stop);
        await runLogged("[capture]", "tearing down capture", teardownCapture);
        await runLogged("[capture]", "resetting capture statistics", resetCaptureStats);
      });
    },
  };
}

export type CaptureSession = ReturnType<typeof createCaptureSession>;
