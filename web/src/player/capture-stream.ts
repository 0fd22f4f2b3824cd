import type { PlayerHost } from "./player-host";

export type SampleHandler = (samples: Float32Array) => void;

/** A running host capture. */
export interface CaptureHandle {
  /** Ends the host's capture; blocks still in flight are no longer handed on. */
  stop(): Promise<void>;
}

/** A Sample channel payload as 32-bit floats; null for anything that is not a block. */
export function toSampleBlock(payload: unknown): Float32Array | null {
  if (payload instanceof Float32Array) return payload;
  if (payload instanceof ArrayBuffer) return new Float32Array(payload);
  // The host writes a non-finite sample as null, which becomes 0 here.
  if (Array.isArray(payload)) return Float32Array.from(payload, (value) => Number(value));
  return null;
}

const ignore = () => {};

/** Opens a Sample channel and starts the host's capture of `targetId` on it. */
export async function openCaptureStream(
  host: PlayerHost,
  targetId: string | null,
  onSamples: SampleHandler,
): Promise<CaptureHandle> {
  const channel = host.createChannel<unknown>((payload) => {
    const block = toSampleBlock(payload);
    if (block) onSamples(block);
  });
  try {
    await host.invoke("start_capture", { channel, targetId: targetId ?? null });
  } catch (error) {
    channel.onmessage = ignore;
    throw error;
  }
  return {
    async stop() {
      channel.onmessage = ignore;
      await host.invoke("stop_capture");
    },
  };
}
