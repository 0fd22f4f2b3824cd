export { chordProgression, chordSymbol } from "./chord-symbols";
export { drumsFromSequence, tileDrums } from "./drum-conversion";
export { melodyFromSequence, melodyPrimer, melodySteps, primerPitch } from "./melody-request";
export type { DrumModel, MelodyModel, ModelLibrary } from "./model-library";
export { getModelCheckpointBase, setModelCheckpointBase } from "./model-settings";
export * from "./music-models";
export type { QuantizedSequence } from "./note-sequence";
