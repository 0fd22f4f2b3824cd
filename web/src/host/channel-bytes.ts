import { FrameAssembler } from "./frame-assembler";

/** The host's byte stream of a page channel: an endless body, until the channel ends. */
export const CHANNEL_BYTES_URL = "hushwave://app/_host/channel-bytes";

/** A byte channel's unit: one interleaved stereo frame of 32-bit floats. */
export const CHANNEL_FRAME_BYTES = 8;

/**
 * Reads the byte stream of channel `id` until it ends or `signal` aborts, handing each run of
 * whole frames to `deliver` as an ArrayBuffer of its own. Rejects when the host refuses the
 * stream or it breaks off.
 */
export async function readChannelBytes(
  fetchStream: typeof fetch,
  id: number,
  deliver: (frames: ArrayBuffer) => void,
  signal: AbortSignal,
): Promise<void> {
  const response = await fetchStream(`${CHANNEL_BYTES_URL}?id=${id}`, {
    signal,
    cache: "no-store",
  });
  if (!response.ok || !response.body) {
    throw new Error(`HTTP ${response.status}: ${await response.text()}`);
  }
  const reader = response.body.getReader();
  const frames = new FrameAssembler(CHANNEL_FRAME_BYTES);
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    const whole = frames.push(value);
    if (whole) deliver(whole);
  }
}
