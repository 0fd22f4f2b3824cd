import { REVERB_PROFILES, type ReverbProfile } from "./effect-settings";

export interface ReverbProfileParams {
  /** Response length in seconds. */
  duration: number;
  /** Envelope exponent of the tail and (×0.85) of the early reflections. */
  decay: number;
  /** 0..1: a brighter profile keeps more high end in the tail's filtered noise. */
  brightness: number;
  reflections: number;
  density: number;
}

export const REVERB_PROFILE_PARAMS: Readonly<Record<ReverbProfile, Readonly<ReverbProfileParams>>> =
  {
    studio: { duration: 0.9, decay: 2.1, brightness: 0.7, reflections: 6, density: 0.18 },
    room: { duration: 1.4, decay: 2.6, brightness: 0.58, reflections: 9, density: 0.22 },
    hall: { duration: 3.6, decay: 3.9, brightness: 0.42, reflections: 16, density: 0.28 },
    spring: { duration: 1.8, decay: 2.8, brightness: 0.78, reflections: 14, density: 0.2 },
    cassette: { duration: 0.72, decay: 1.9, brightness: 0.3, reflections: 5, density: 0.14 },
  };

export const DEFAULT_REVERB_PROFILE: ReverbProfile = "room";

export const isReverbProfile = (name: unknown): name is ReverbProfile =>
  typeof name === "string" && (REVERB_PROFILES as readonly string[]).includes(name);

// Unknown names (a newer preset or manifest) fall back to "room", the record's default, so the
// same record always sounds the same whatever profile was selected before.
export const resolveReverbProfile = (name: unknown): ReverbProfile =>
  isReverbProfile(name) ? name : DEFAULT_REVERB_PROFILE;

export const PEAK_LIMIT = 0.95;
const CHANNEL_GAINS = [0.97, 1.03] as const;

export function responseLength(params: ReverbProfileParams, sampleRate: number): number {
  // Rounded, not floored: 0.72 × 44100 is a hair above 31752 in floating point.
  return Math.max(1, Math.round(params.duration * sampleRate));
}

/**
 * Writes a synthetic impulse response into `channels` (left, right; each of responseLength):
 * early reflections, a filtered-noise tail, the profile's colouring and peak limiting.
 */
export function writeReverbResponse(
  channels: readonly Float32Array[],
  profile: ReverbProfile,
  sampleRate: number,
  random: () => number = Math.random,
  params: ReverbProfileParams = REVERB_PROFILE_PARAMS[profile],
): void {
  const { decay: n, brightness: c, reflections: count, density: s } = params;
  channels.forEach((data, k) => {
    const length = data.length;
    const p = CHANNEL_GAINS[k] ?? 1;
    data.fill(0);

    const reflectionExponent = 0.85 * n;
    for (let i = 0; i < count; i++) {
      const tau = 0.008 + (i / count) ** 1.35 * 0.14 + (2 * random() - 1) * 0.004;
      const h = Math.min(length - 1, Math.max(0, Math.floor(tau * sampleRate)));
      const a = (1 - h / length) ** reflectionExponent * (0.25 + 0.45 * random());
      data[h] = (data[h] ?? 0) + (2 * random() - 1) * a * p;
    }

    let g = 0;
    let phase = profile === "spring" ? 2 * Math.PI * random() : 0;
    const springStep = ((18 + 10 * c) * 2 * Math.PI) / sampleRate;
    const tailScale = 0.16 + 0.28 * s;
    for (let i = 0; i < length; i++) {
      const x = i / length;
      const e = (1 - x) ** n;
      const w = 0.62 + 0.24 * c - x * (0.14 + 0.1 * (1 - c));
      g = g * w + (2 * random() - 1) * s;
      let v = g * e * tailScale * p;
      if (profile === "spring") {
        phase += springStep;
        v += Math.sin(phase) * e * 0.035 * p;
      } else if (profile === "cassette") {
        v *= 0.72 - 0.18 * x;
      }
      data[i] = (data[i] ?? 0) + v;
    }

    let peak = 0;
    for (let i = 0; i < length; i++) peak = Math.max(peak, Math.abs(data[i] ?? 0));
    if (peak > PEAK_LIMIT) {
      const scale = PEAK_LIMIT / peak;
      for (let i = 0; i < length; i++) data[i] = (data[i] ?? 0) * scale;
    }
  });
}
