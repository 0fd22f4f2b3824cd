/** Envelope stages in seconds, sustain 0..1. */
export interface Envelope {
  attack: number;
  decay: number;
  sustain: number;
  release: number;
}

export interface BassPreset {
  oscillator: "sine" | "triangle" | "square" | "fatsine";
  filterHz: number;
  q: number;
  envelope: Envelope;
  /** Absent: the synthesiser's own filter envelope. */
  filterEnvelope?: Envelope & { baseFrequency: number; octaves: number };
  portamento?: number;
}

const PRESETS: Readonly<Record<string, BassPreset>> = {
  "bass-sub": {
    oscillator: "sine",
    filterHz: 180,
    q: 1,
    envelope: { attack: 0.02, decay: 0.18, sustain: 0.92, release: 1.4 },
    filterEnvelope: {
      attack: 0.01,
      decay: 0.2,
      sustain: 0.7,
      release: 1.1,
      baseFrequency: 80,
      octaves: 2.2,
    },
  },
  "bass-warm": {
    oscillator: "triangle",
    filterHz: 480,
    q: 1.4,
    envelope: { attack: 0.03, decay: 0.24, sustain: 0.68, release: 1.1 },
    filterEnvelope: {
      attack: 0.015,
      decay: 0.3,
      sustain: 0.45,
      release: 0.8,
      baseFrequency: 120,
      octaves: 2.8,
    },
  },
  "bass-upright": {
    oscillator: "square",
    filterHz: 700,
    q: 2.2,
    envelope: { attack: 0.005, decay: 0.22, sustain: 0.22, release: 0.9 },
    filterEnvelope: {
      attack: 0.001,
      decay: 0.22,
      sustain: 0.1,
      release: 0.4,
      baseFrequency: 180,
      octaves: 3.6,
    },
    portamento: 0.01,
  },
};

/** An electric bass without recordings, and any unknown tone. */
const FALLBACK: BassPreset = {
  oscillator: "fatsine",
  filterHz: 300,
  q: 1,
  envelope: { attack: 0.04, decay: 0.2, sustain: 0.7, release: 1 },
};

export const bassPreset = (toneId: string): BassPreset => PRESETS[toneId] ?? FALLBACK;

export const MELODY_FALLBACK_ENVELOPE: Envelope = {
  attack: 0.05,
  decay: 0.3,
  sustain: 0.2,
  release: 1.2,
};

export const CHORD_FALLBACK_ENVELOPE: Envelope = {
  attack: 0.02,
  decay: 0.1,
  sustain: 0.3,
  release: 1,
};
