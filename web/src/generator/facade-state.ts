import type { InstrumentInfo } from "./instruments";
import type { GenreId } from "./pattern-types";
import {
  DEFAULT_MIXER_LEVELS,
  DEFAULT_SOUND_PARAMS,
  type MixerLevels,
  type SoundParams,
} from "./sound-params";

/** The facade's state record; the generator client keeps its own copy of the same shape. */
export interface GeneratorState {
  playing: boolean;
  genre: GenreId;
  seed: number;
  bpm: number;
  streamMode: boolean;
  simpleMode: boolean;
  /** The engine's, while playing; else null. */
  instrumentInfo: InstrumentInfo | null;
  mixerLevels: MixerLevels;
  effects: SoundParams;
  /** The player's chain does the processing, always. */
  effectMode: "bypassed";
}

export function initialGeneratorState(): GeneratorState {
  return {
    playing: false,
    genre: "chillhop",
    seed: 0,
    bpm: 75,
    streamMode: false,
    simpleMode: true,
    instrumentInfo: null,
    mixerLevels: { ...DEFAULT_MIXER_LEVELS },
    effects: { ...DEFAULT_SOUND_PARAMS },
    effectMode: "bypassed",
  };
}

export const copyGeneratorState = (state: GeneratorState): GeneratorState =>
  JSON.parse(JSON.stringify(state)) as GeneratorState;
