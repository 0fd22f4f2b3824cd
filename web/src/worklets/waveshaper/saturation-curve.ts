// The tape saturation's transfer curve, shared by the unit (for a built-in WaveShaperNode) and the
// waveshaper processor, which builds it from its `amount` parameter so a change lands on a quantum.

export const CURVE_POINTS = 256;

/** Clamped to 0..1; NaN counts as 0. */
export function saturationAmount(amount: number): number {
  return Math.min(1, Math.max(0, Number.isNaN(amount) ? 0 : amount));
}

/** Writes the curve for a saturation amount of 0..1 into `curve`; 0 is the identity. */
export function writeSaturationCurve<T extends Float32Array>(amount: number, curve: T): T {
  const a = saturationAmount(amount);
  const drive = 1 + 5 * a;
  const bias = 0.18 * a;
  const last = curve.length - 1;
  for (let n = 0; n <= last; n++) {
    const x = (n / last) * 2 - 1;
    // The bias term makes the curve asymmetric, which adds even harmonics.
    curve[n] = a === 0 ? x : Math.tanh((x + bias * (1 - x * x)) * drive);
  }
  return curve;
}
