import type { QuantizedSequence } from "./note-sequence";

/** What the application asks of the chord-conditioned melody network. */
export interface MelodyModel {
  initialize(): Promise<void>;
  continueSequence(
    sequence: QuantizedSequence,
    steps: number,
    temperature?: number,
    chordProgression?: string[],
  ): Promise<QuantizedSequence>;
  dispose?(): void;
}

/** What the application asks of the two-bar drum sampler. */
export interface DrumModel {
  initialize(): Promise<void>;
  sample(count: number, temperature?: number): Promise<QuantizedSequence[]>;
  dispose?(): void;
}

/** The seam through which the model runtime is reached; tests inject a fake module here. */
export interface ModelLibrary {
  melodyModel(checkpointUrl: string): Promise<MelodyModel>;
  drumModel(checkpointUrl: string): Promise<DrumModel>;
}

/**
 * The published runtime, each model's module loaded by its deep path on first use so the runtime
 * (and its neural-network library) stays out of the main bundle.
 */
export const magentaLibrary: ModelLibrary = {
  async melodyModel(url) {
    const { MusicRNN } = await import("@magenta/music/esm/music_rnn");
    return new MusicRNN(url) as unknown as MelodyModel;
  },
  async drumModel(url) {
    const { MusicVAE } = await import("@magenta/music/esm/music_vae");
    return new MusicVAE(url) as unknown as DrumModel;
  },
};
