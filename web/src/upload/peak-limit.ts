export const PEAK_CEILING = 0.98;

/**
 * Scales every sample so the largest absolute one is at most `ceiling`; a quieter render is left
 * as it is. Returns the factor applied (1 when none).
 */
export function limitPeak(channels: readonly Float32Array[], ceiling = PEAK_CEILING): number {
  let peak = 0;
  for (const channel of channels) {
    for (let i = 0; i < channel.length; i++) {
      const magnitude = Math.abs(channel[i] ?? 0);
      if (magnitude > peak) peak = magnitude;
    }
  }
  // Samples are 32-bit floats: a peak that is the ceiling as stored is not over it.
  if (!(peak > Math.fround(ceiling)) || !Number.isFinite(peak)) return 1;
  const factor = ceiling / peak;
  for (const channel of channels) {
    for (let i = 0; i < channel.length; i++) channel[i] = (channel[i] ?? 0) * factor;
  }
  return factor;
}
