// Tone.js lives behind this module: load it only with a dynamic import().
export { createGeneratorEngine, getSampleBase, setSampleBase } from "./engine";
export type * from "./engine-types";
