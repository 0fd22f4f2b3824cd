import type { PlayerHost } from "./player-host";

/**
 * Receives each block in order. `owned`: the block's buffer is the handler's alone, to give away
 * without a copy; otherwise the sender may still use it.
 */
export type SampleHandler = (samples: Float32Array, owned: boolean) => void;

/** A running host capture. */
export interface CaptureHandle {
  /** Ends the host's capture; blocks still in flight are no longer handed on. */
  stop(): Promise<void>;
}

interface SampleBlock {
  samples: Float32Array;
  owned: boolean;
}

/** A Sample channel payload as 32-bit floats; null for anything that is not a block. */
function toSampleBlock(payload: unknown): SampleBlock | null {
  if (payload instanceof Float32Array) return { samples: payload, owned: false };
  // Bytes off the channel's stream, whole frames in a buffer of their own.
  if (payload instanceof ArrayBuffer) {
    const samples = new Float32Array(payload, 0, payload.byteLength >> 2);
    return { samples, owned: samples.byteLength === payload.byteLength };
  }
  // The host writes a non-finite sample as null, which becomes 0 here.
  if (Array.isArray(payload)) {
    return { samples: Float32Array.from(payload, (value) => Number(value)), owned: true };
  }
  return null;
}

/** Opens a Sample channel, read as bytes, and starts the host's capture of `targetId` on it. */
export async function openCaptureStream(
  host: PlayerHost,
  targetId: string | null,
  onSamples: SampleHandler,
): Promise<CaptureHandle> {
  const channel = host.createChannel<unknown>(
    (payload) => {
      const block = toSampleBlock(payload);
      if (block) onSamples(block.samples, block.owned);
    },
    { bytes: true },
  );
  try {
    await host.invoke("start_capture", { channel, targetId: targetId ?? null });
  } catch (error) {
    channel.close();
    throw error;
  }
  return {
    async stop() {
      channel.close();
      await host.invoke("stop_capture");
    },
  };
}
