import { bassLine } from "./bass-line";
import { chordEnergy, curatedVoicing, proceduralChords, strummedVoices } from "./chords";
import { isDrumKitId, kitForSeed } from "./drum-kits";
import { basicGroove, firstBar, proceduralDrums } from "./drums";
import { GENRE_PROFILES, genreKey, PROGRESSION_BANKS } from "./genres";
import { bassTonesOf } from "./instruments";
import { intervalWalkMelody, proceduralMelody } from "./melody";
import type { BuildOptions, Pattern, SectionName } from "./pattern-types";
import { SCALES } from "./pitch";
import { pick, type Random, seededRandom, streamRandom, wrapIndex } from "./random";
import { BASS_SHAPE, CHORD_SHAPE, layOverForm, MELODY_SHAPE } from "./section-shaping";

function songForm(g: Random): SectionName[] {
  const count = 4 + Math.floor(g() * 4);
  const middle = Array.from({ length: count - 2 }, (): SectionName => (g() < 0.7 ? "A" : "B"));
  return ["intro", ...middle, "outro"];
}

const given = (value: number | undefined): value is number =>
  typeof value === "number" && Number.isFinite(value);

/**
 * Key, song form, four bars of chords, melody, bass and a humanised groove. Each part draws from
 * its own named stream, so pinning one choice (an index option) leaves the others as they were.
 */
export function buildFullPattern(options: BuildOptions): Pattern {
  const { seed, genre } = options;
  const profile = GENRE_PROFILES[genreKey(genre)];
  const stream = (label: string) => streamRandom(seed, label);
  const g = seededRandom(seed);

  const tones = bassTonesOf(genre);
  const bassToneOffset = given(options.bassToneOffset)
    ? Math.trunc(options.bassToneOffset)
    : Math.floor(stream("bass-tone")() * tones.length);
  const bassToneId = tones[wrapIndex(bassToneOffset, tones.length)]?.id ?? null;
  const drumKitOffset = given(options.drumKitOffset) ? Math.trunc(options.drumKitOffset) : 0;
  const drumKitId = isDrumKitId(options.drumKitId)
    ? options.drumKitId
    : kitForSeed(seed, genre, drumKitOffset);
  const family = given(options.bassPatternIndex)
    ? Math.trunc(options.bassPatternIndex)
    : Math.floor(stream("bass-pattern")() * 4);

  const root = pick(profile.roots, g);
  const scaleName = pick(profile.scales, g);
  g();
  const scale = SCALES[scaleName];
  const form = songForm(g);

  const bank = PROGRESSION_BANKS[genreKey(genre)];
  const chords = given(options.chordIndex)
    ? curatedVoicing(
        bank[wrapIndex(Math.trunc(options.chordIndex), bank.length)] as readonly number[],
        root,
        scale,
        stream("proc-chords-override"),
      )
    : proceduralChords(genre, root, scale, stream("proc-chords"));
  const energy = chordEnergy(chords);

  const melody = given(options.melodyIndex)
    ? intervalWalkMelody(chords, root, scale, stream("proc-melody-override"), options.melodyIndex)
    : proceduralMelody(chords, energy.bars, genre, root, scale, stream("proc-melody"));

  const drumGroove = firstBar(
    given(options.drumGrooveIndex)
      ? basicGroove(4, genre, stream("proc-drums-override"))
      : proceduralDrums(energy, melody, genre, stream("proc-drums")),
  );

  const bass = bassLine(
    chords,
    profile.bassFamilies[wrapIndex(family, 4)] ?? "pedal",
    stream(given(options.bassPatternIndex) ? "proc-bass-override" : "proc-bass-pattern"),
  );
  const chordVoices = strummedVoices(
    chords,
    stream(given(options.chordIndex) ? "proc-voices-override" : "proc-voices"),
  );

  return {
    seed,
    genre,
    simple: false,
    key: `${root} ${scaleName}`,
    scale: scaleName,
    bpm: options.bpm,
    swing: 1,
    drumKitId,
    drumKitOffset,
    keyToneOffset: given(options.keyToneOffset) ? Math.trunc(options.keyToneOffset) : 0,
    bassToneId,
    bassToneOffset,
    chords,
    chordVoices: layOverForm(chordVoices, form, CHORD_SHAPE),
    melody: layOverForm(melody, form, MELODY_SHAPE),
    bass: layOverForm(bass, form, BASS_SHAPE),
    drumGroove,
    sectionForm: form,
  };
}
