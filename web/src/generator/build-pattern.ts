import { buildFullPattern } from "./full-builder";
import type { BuildOptions, Pattern } from "./pattern-types";
import { buildSimplePattern } from "./simple-builder";

const KNOWN: readonly (keyof BuildOptions)[] = [
  "seed",
  "genre",
  "bpm",
  "simple",
  "drumKitOffset",
  "drumKitId",
  "keyToneOffset",
  "bassToneOffset",
  "chordIndex",
  "melodyIndex",
  "drumGrooveIndex",
  "bassPatternIndex",
];

/** The same options always give the same Pattern; options not listed are ignored. */
export function buildPattern(options: BuildOptions): Pattern {
  const known = Object.fromEntries(
    KNOWN.filter((key) => options[key] !== undefined && options[key] !== null).map((key) => [
      key,
      options[key],
    ]),
  ) as unknown as BuildOptions;
  return known.simple === true ? buildSimplePattern(known) : buildFullPattern(known);
}
