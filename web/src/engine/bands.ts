/**
 * Averages a byte spectrum into `count` bands of floor(bins / count) bins each, rounded; bins past
 * count × size are left out. A count that leaves no bin per band gives zeros rather than NaN.
 */
export function averageBands(bins: Uint8Array, count: number): number[] {
  const bandCount = Math.max(0, Math.floor(count));
  const size = bandCount > 0 ? Math.floor(bins.length / bandCount) : 0;
  const bands = new Array<number>(bandCount).fill(0);
  if (size === 0) return bands;
  for (let band = 0; band < bandCount; band++) {
    let sum = 0;
    for (let i = band * size; i < band * size + size; i++) sum += bins[i] ?? 0;
    bands[band] = Math.round(sum / size);
  }
  return bands;
}
