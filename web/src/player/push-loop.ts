import { logFailure } from "../log/log-failure";
import type { NativeOutputPlaybackStatus } from "./capture-types";
import { messageOf, type PlayerHost } from "./player-host";
import type { PlayerState } from "./player-state";
import type { PlayerStore } from "./player-store";

/** About 0.5 s of 2048-frame blocks at 48 kHz. */
export const PUSH_QUEUE_LIMIT = 12;
export const STATUS_POLL_MS = 500;
/** The host route that takes a block as interleaved little-endian 32-bit floats. */
export const PUSH_ROUTE = "push_native_output_samples";

export const CAPTURE_NOT_RUNNING = "Start system capture before enabling native playback.";
export const ENGINE_NOT_READY = "Audio engine is not ready.";
const PUSH_FAILED = "Unable to stream processed audio into the native output path.";
const REFRESH_FAILED = "Unable to refresh native playback status.";

export const rateMismatch = (deviceRate: number, contextRate: number) =>
  `Native playback is running at ${deviceRate} Hz, but the web audio graph is ${contextRate} Hz.`;

/** The engine's side of native playback: the output tap and the web view's own output. */
export interface NativePlaybackEngine {
  readonly context: { readonly sampleRate: number } | null;
  setProcessedOutputTap(handler: ((samples: Float32Array) => void) | null): void;
  setMonitorPlaybackEnabled(enabled: boolean): void;
}

export interface NativePlaybackDeps {
  store: PlayerStore;
  host: PlayerHost;
  engine: NativePlaybackEngine;
  ensureEngine(): Promise<void>;
}

const NATIVE_PLAYBACK_IDLE = {
  nativePlaybackActive: false,
  nativePlaybackDeviceName: null,
  nativePlaybackBufferedFrames: 0,
  nativePlaybackUnderruns: 0,
  nativePlaybackDroppedFrames: 0,
  nativePlaybackError: null,
} as const satisfies Partial<PlayerState>;

const messageOr = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

/** Native playback and the push loop that feeds it the output tap's blocks, in order. */
export function createNativePlayback(deps: NativePlaybackDeps) {
  const { store, host, engine } = deps;
  let queue: Float32Array[] = [];
  // The generation whose loop is pushing, if any. A loop of an older generation may still be
  // awaiting its last push; it must not clear the mark of the loop that replaced it.
  let pumping: number | null = null;
  // Every start and stop takes a new number; loops, refreshes and failures of an older one
  // leave the state alone.
  let generation = 0;
  let poll: ReturnType<typeof setInterval> | null = null;

  const active = () => store.getState().nativePlaybackActive;

  function applyStatus(status: NativeOutputPlaybackStatus): void {
    store.patch({
      nativePlaybackActive: status.running === true,
      nativePlaybackDeviceName: status.deviceName ?? null,
      nativePlaybackBufferedFrames: status.bufferedFrames ?? 0,
      nativePlaybackUnderruns: status.underruns ?? 0,
      nativePlaybackDroppedFrames: status.droppedFrames ?? 0,
      nativePlaybackError: status.reason ?? null,
    });
  }

  function cancelPoll(): void {
    if (poll !== null) clearInterval(poll);
    poll = null;
  }

  async function refresh(): Promise<void> {
    const current = generation;
    const status = await host.invoke<NativeOutputPlaybackStatus>(
      "get_native_output_playback_status",
    );
    if (current !== generation) return;
    applyStatus(status);
    if (!status.running) cancelPoll();
  }

  async function pollOnce(): Promise<void> {
    const current = generation;
    try {
      await refresh();
    } catch (error) {
      if (current === generation)
        store.patch({ nativePlaybackError: messageOr(error, REFRESH_FAILED) });
    }
  }

  function startPoll(): void {
    cancelPoll();
    poll = setInterval(() => void pollOnce(), STATUS_POLL_MS);
  }

  function enqueue(block: Float32Array): void {
    if (!active()) return;
    queue.push(block);
    if (queue.length > PUSH_QUEUE_LIMIT) queue.shift();
    void pump(generation);
  }

  async function pump(own: number): Promise<void> {
    if (pumping !== null) return;
    pumping = own;
    try {
      while (active() && generation === own) {
        const block = queue.shift();
        if (!block) break;
        // The block's own bytes: as JSON numbers the push cost more than the whole chain.
        await host.postBytes(PUSH_ROUTE, block);
      }
    } catch (error) {
      if (generation === own) {
        await stop();
        store.patch({ nativePlaybackError: messageOr(error, PUSH_FAILED) });
      }
    } finally {
      if (pumping === own) pumping = null;
    }
  }

  async function start(deviceId: string | null = null): Promise<void> {
    if (active()) return;
    if (!store.getState().systemCaptureActive) throw new Error(CAPTURE_NOT_RUNNING);
    await deps.ensureEngine();
    const context = engine.context;
    if (!context) throw new Error(ENGINE_NOT_READY);
    const status = await host.invoke<NativeOutputPlaybackStatus>("start_native_output_playback", {
      deviceId,
    });
    const rate = Math.round(context.sampleRate);
    // Nothing resamples: a device at another rate would play everything at the wrong pitch.
    if (status.sampleRate != null && status.sampleRate !== rate) {
      await stop();
      throw new Error(rateMismatch(status.sampleRate, rate));
    }
    generation += 1;
    queue = [];
    pumping = null;
    engine.setProcessedOutputTap(enqueue);
    engine.setMonitorPlaybackEnabled(false);
    applyStatus(status);
    startPoll();
    await refresh().catch(logFailure("[capture]", "reading the native playback status"));
  }

  async function stop(): Promise<void> {
    generation += 1;
    queue = [];
    cancelPoll();
    engine.setProcessedOutputTap(null);
    engine.setMonitorPlaybackEnabled(true);
    await host
      .invoke("stop_native_output_playback")
      .catch(logFailure("[capture]", "stopping the host's native playback"));
    store.patch(NATIVE_PLAYBACK_IDLE);
  }

  /**
   * During a capture, sound must reach the user even when native playback cannot start: the web
   * view's own output then plays it, and `nativePlaybackError` says why.
   */
  async function startOrFallBack(deviceId: string | null): Promise<void> {
    try {
      await start(deviceId);
    } catch (error) {
      console.warn("[capture] native playback failed, falling back to monitor:", error);
      engine.setMonitorPlaybackEnabled(true);
      store.patch({ nativePlaybackError: messageOf(error) });
    }
  }

  return { start, stop, startOrFallBack };
}

export type NativePlayback = ReturnType<typeof createNativePlayback>;
