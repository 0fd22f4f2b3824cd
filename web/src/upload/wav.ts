/** One sample as signed 16 bits: clamped, negatives reach −32768 and positives 32767. */
export function toPcm16(sample: number): number {
  // Comparisons rather than Math.min/max: this runs for every sample of an export.
  if (sample >= 1) return 32767;
  if (sample <= -1) return -32768;
  if (sample < 0) return Math.round(sample * 32768);
  // NaN fails every comparison above.
  return Number.isNaN(sample) ? 0 : Math.round(sample * 32767);
}

export const WAV_HEADER_BYTES = 44;

/** A 16-bit PCM WAV file of the channels (all of one length), interleaved by frame. */
export function encodeWav(channels: readonly Float32Array[], sampleRate: number): Uint8Array {
  const count = channels.length;
  const frames = count > 0 ? (channels[0]?.length ?? 0) : 0;
  const dataSize = frames * count * 2;
  const bytes = new Uint8Array(WAV_HEADER_BYTES + dataSize);
  const view = new DataView(bytes.buffer);
  const text = (offset: number, value: string) => {
    for (let i = 0; i < value.length; i++) bytes[offset + i] = value.charCodeAt(i);
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + dataSize, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * 2, true);
  view.setUint16(32, count * 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, dataSize, true);
  const pcm = interleavePcm16(channels);
  for (let i = 0; i < pcm.length; i++) view.setInt16(WAV_HEADER_BYTES + 2 * i, pcm[i] ?? 0, true);
  return bytes;
}

/** The channels as 16-bit samples interleaved by frame: a WAV's data, and what the MP3 encoder takes. */
export function interleavePcm16(channels: readonly Float32Array[]): Int16Array {
  const count = channels.length;
  const frames = count > 0 ? (channels[0]?.length ?? 0) : 0;
  const out = new Int16Array(frames * count);
  channels.forEach((channel, c) => {
    for (let frame = 0; frame < frames; frame++)
      out[frame * count + c] = toPcm16(channel[frame] ?? 0);
  });
  return out;
}

/** The channels interleaved by frame, as the host's audio routes take them. */
export function interleave(channels: readonly Float32Array[]): Float32Array {
  const count = channels.length;
  const frames = count > 0 ? (channels[0]?.length ?? 0) : 0;
  const out = new Float32Array(frames * count);
  channels.forEach((channel, c) => {
    for (let frame = 0; frame < frames; frame++) out[frame * count + c] = channel[frame] ?? 0;
  });
  return out;
}
