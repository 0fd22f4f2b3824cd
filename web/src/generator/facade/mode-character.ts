import type { GeneratorEngine } from "../engine/engine-types";
import type { SoundParams } from "../sound-params";

/** Simple mode's own colour: darker, dustier, no bass (the keys carry the low end). */
export const SIMPLE_SOUND: Readonly<SoundParams> = {
  filterCutoff: 0.35,
  reverb: 0,
  vinyl: 0.45,
  wobble: 0.07,
  crush: 0,
  hiss: 0.5,
};

export const SIMPLE_TAPE_SATURATION = 0.4;
export const SIMPLE_MASTER_EQ = [-2, 0, -3] as const;
export const FULL_TAPE_SATURATION = 0.15;
export const FULL_MASTER_EQ = [-1, 0, -2] as const;

type CharacterEngine = Pick<
  GeneratorEngine,
  "setMixerLevels" | "setEffects" | "setTapeSaturation" | "setMasterEQ"
>;

/** The engine-side half of a mode's character; the ambience layer and progression are the facade's. */
export function applyEngineCharacter(engine: CharacterEngine, simple: boolean): void {
  if (simple) {
    engine.setMixerLevels({ bass: 0 });
    engine.setEffects({ ...SIMPLE_SOUND });
    engine.setTapeSaturation(SIMPLE_TAPE_SATURATION);
    engine.setMasterEQ(...SIMPLE_MASTER_EQ);
  } else {
    engine.setTapeSaturation(FULL_TAPE_SATURATION);
    engine.setMasterEQ(...FULL_MASTER_EQ);
  }
}
