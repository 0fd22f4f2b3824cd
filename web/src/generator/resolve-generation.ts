import { genreKits, kitIndexForSeed } from "./drum-kits";
import { bassTonesOf, keyTonesOf } from "./instruments";
import type { GenerationOptions, GenreId } from "./pattern-types";
import { chooseBySeed, SEED_MIX, seedHash, wrapIndex } from "./random";
import { type GenerationTemplate, resolveTemplate } from "./templates";

/** Options for a build, plus the ambience the template brings for the simple mode's layer. */
export interface ResolvedOptions extends GenerationOptions {
  templateAmbientIds?: string[];
}

export interface ResolvedGeneration {
  template: GenerationTemplate;
  genre: GenreId;
  bpm: number;
  options: ResolvedOptions;
}

/** First occurrences, in order. */
const unique = <T>(list: readonly T[] | undefined): T[] => [...new Set(list ?? [])];

const wholeNumbers = (list: readonly number[] | undefined): number[] =>
  unique(list).filter((n) => Number.isInteger(n));

/** A tempo from the template's range, fixed by the seed. */
export function resolveBpm(range: readonly number[], seed: number): number {
  const [lo = 0, hi = lo] = [...range].sort((a, b) => a - b);
  if (lo === hi) return lo;
  return lo + seedHash(seed, hi - lo + 1, SEED_MIX.bpm);
}

/** Index in `offered` of the seed's choice among the template's ids that are offered. */
function offeredIndex(
  wanted: readonly string[] | undefined,
  offered: readonly string[],
  seed: number,
  mix: number,
): number | undefined {
  const chosen = chooseBySeed(
    unique(wanted).filter((id) => offered.includes(id)),
    seed,
    mix,
  );
  return chosen === undefined ? undefined : offered.indexOf(chosen);
}

const isSet = (value: unknown) => value !== undefined && value !== null;

/**
 * The template's tempo and choices for a seed; choices the base options already make stay. Only
 * the built-in templates take part: another id resolves to the fallback genre's default.
 */
export function resolveGeneration(
  templateId: string,
  seed: number,
  baseOptions: ResolvedOptions = {},
  fallbackGenre: string = "chillhop",
): ResolvedGeneration {
  const template = resolveTemplate(templateId, fallbackGenre);
  const genre = template.baseGenre;
  const { generation, sound } = template;
  const options: ResolvedOptions = { ...baseOptions };
  const fill = <K extends keyof ResolvedOptions>(key: K, value: ResolvedOptions[K] | undefined) => {
    if (!isSet(options[key]) && value !== undefined) options[key] = value;
  };

  fill(
    "keyToneOffset",
    offeredIndex(
      generation.keyToneIds,
      keyTonesOf(genre).map((t) => t.id),
      seed,
      SEED_MIX.keyTone,
    ),
  );
  fill(
    "bassToneOffset",
    offeredIndex(
      generation.bassToneIds,
      bassTonesOf(genre).map((t) => t.id),
      seed,
      SEED_MIX.bassTone,
    ),
  );
  const kits = genreKits(genre);
  const kitIndex = offeredIndex(generation.drumKitIds, kits, seed, SEED_MIX.drumKit);
  if (kitIndex !== undefined) {
    // The offset that moves the seed's own pick onto the chosen kit.
    fill("drumKitOffset", wrapIndex(kitIndex - kitIndexForSeed(seed, genre, 0), kits.length));
  }
  fill("chordIndex", chooseBySeed(wholeNumbers(generation.chordIndices), seed, SEED_MIX.chord));
  fill("melodyIndex", chooseBySeed(wholeNumbers(generation.melodyIndices), seed, SEED_MIX.melody));
  fill(
    "drumGrooveIndex",
    chooseBySeed(wholeNumbers(generation.drumGrooveIndices), seed, SEED_MIX.groove),
  );
  fill(
    "bassPatternIndex",
    chooseBySeed(wholeNumbers(generation.bassPatternIndices), seed, SEED_MIX.bassPattern),
  );
  if (sound.ambientIds && sound.ambientIds.length > 0) {
    fill("templateAmbientIds", [...sound.ambientIds]);
  }
  return { template, genre, bpm: resolveBpm(generation.bpmRange, seed), options };
}
