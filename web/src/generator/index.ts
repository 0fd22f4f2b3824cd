// The generator's data side, for the facade, the engine and the Gen view. Load it on demand
// (a dynamic import at the first play or when the Gen view opens), never from the start-up path.

export { bassLine } from "./bass-line";
export { buildPattern } from "./build-pattern";
export { curatedVoicing, STRUM, type StrumShape, strummedVoices } from "./chords";
export * from "./drum-kits";
export { basicGroove, firstBar } from "./drums";
export * from "./facade-state";
export * from "./gen-state";
export * from "./generator-client";
export { GENRE_PROFILES, PROGRESSION_BANKS } from "./genres";
export * from "./instruments";
export { intervalWalkMelody, MELODY_RHYTHMS } from "./melody";
export * from "./messages";
export * from "./pattern-types";
export * from "./random";
export * from "./resolve-generation";
export * from "./sample-library";
export * from "./saved-seeds";
export * from "./sound-params";
export * from "./template-favorites";
export * from "./template-manifest";
export * from "./template-store";
export * from "./templates";
export * from "./view-operations";
