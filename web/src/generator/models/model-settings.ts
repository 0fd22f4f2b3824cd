/**
 * Where the models' checkpoints are served: a deployment setting, empty by default. Without it
 * no model loads and the Patterns' own melody and groove play.
 */
let checkpointBase = "";

export function setModelCheckpointBase(url: string): void {
  checkpointBase = url.trim().replace(/\/+$/, "");
}

export function getModelCheckpointBase(): string {
  return checkpointBase;
}

export const MELODY_CHECKPOINT = "music_rnn/chord_pitches_improv";
export const DRUM_CHECKPOINT = "music_vae/drums_2bar_lokl_small";

/** The checkpoint's address under a base, or "" when the base is not set. */
export const checkpointUrl = (base: string, path: string): string =>
  base ? `${base}/${path}` : "";
