/** Mulberry32: the same sequence of numbers in [0, 1) for the same seed (the generator's own). */
export { seededRandom as mulberry32 } from "../../web/src/generator/random";
