/** The interface every effect unit of the chain shares; the crackle texture has an output only. */
export interface EffectUnit {
  enabled: boolean;
  setIntensity(intensity: number): void;
  readonly input: AudioNode;
  readonly output: AudioNode;
  /**
   * Called once the unit is out of the live path and disconnected: stops whatever would still run
   * (a worklet processor) and forgets what it heard beyond a fade's length (a reverb tail).
   */
  park?(): void;
  /** Called just before the unit is linked into the live path again: undoes what park stopped. */
  unpark?(): void;
}

/** Intensity 0..100 as t = 0..1; NaN counts as 0 so a bad value can never reach an AudioParam. */
export function intensityFraction(intensity: number): number {
  if (Number.isNaN(intensity)) return 0;
  return Math.min(100, Math.max(0, intensity)) / 100;
}

export const clamp = (value: number, min: number, max: number): number =>
  Math.min(max, Math.max(min, value));
