import type { EffectSettings } from "../constants/effect-settings";
import type { GenreId } from "./pattern-types";
import type { ResolvedOptions } from "./resolve-generation";
import type { MixerLevels } from "./sound-params";

/** The generator's request messages to the Message controller. */
export type GeneratorMessage =
  | { type: "PLAY_GEN"; genre: GenreId; seed: number; bpm: number; options: ResolvedOptions }
  | { type: "STOP_GEN" }
  | { type: "REGENERATE_GEN"; seed: number; options: ResolvedOptions }
  | { type: "REMIX_GEN"; options: ResolvedOptions }
  | { type: "SET_GEN_STREAM_MODE"; enabled: boolean }
  | { type: "SET_GEN_SIMPLE_MODE"; enabled: boolean }
  | { type: "SET_GEN_MIXER"; levels: Partial<MixerLevels> }
  | { type: "SET_GEN_EFFECTS"; settings: EffectSettings; powerOn: boolean };

/** How a message reaches the controller: `dispatchMessage` in the app, a recorder in tests. */
export type SendMessage = (message: GeneratorMessage) => Promise<unknown>;
