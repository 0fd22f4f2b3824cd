import { durationName } from "../music-time";
import type { NoteEvent } from "../pattern-types";
import { intoRange, noteName } from "../pitch";
import type { Random } from "../random";
import {
  given,
  type QuantizedSequence,
  SIXTEENTHS_PER_BAR,
  STEPS_PER_QUARTER,
} from "./note-sequence";

const PRIMER_CAP = 84;

/** The first chord's root moved by octaves into 48..72. */
export const primerPitch = (rootMidi: number): number => intoRange(rootMidi, 48, 72);

/** One bar of a major arpeggio up and back, three sixteenths a note. */
export function melodyPrimer(rootMidi: number): QuantizedSequence {
  const p = primerPitch(rootMidi);
  const pitches = [
    p,
    Math.min(p + 4, PRIMER_CAP),
    Math.min(p + 7, PRIMER_CAP),
    Math.min(p + 4, PRIMER_CAP),
  ];
  return {
    notes: pitches.map((pitch, i) => ({
      pitch,
      quantizedStartStep: 4 * i,
      quantizedEndStep: 4 * i + 3,
    })),
    quantizationInfo: { stepsPerQuarter: STEPS_PER_QUARTER },
    totalQuantizedSteps: SIXTEENTHS_PER_BAR,
  };
}

/** Sixteenths the model continues for over n bars: the primer's bar is already there. */
export const melodySteps = (bars: number): number =>
  Math.max(SIXTEENTHS_PER_BAR, (bars - 1) * SIXTEENTHS_PER_BAR);

const isMidi = (pitch: number) => Number.isInteger(pitch) && pitch >= 0 && pitch <= 127;

/**
 * The model's notes as eighth-note NoteEvents. A pitch outside MIDI's 0..127 has no note name,
 * so such a note is dropped rather than played as a wrong one.
 */
export function melodyFromSequence(sequence: QuantizedSequence, random: Random): NoteEvent[] {
  const events: NoteEvent[] = [];
  for (const note of sequence.notes ?? []) {
    const pitch = given(note.pitch) ? note.pitch : 60;
    if (!isMidi(pitch)) continue;
    const start = given(note.quantizedStartStep) ? note.quantizedStartStep : 0;
    const end = given(note.quantizedEndStep) ? note.quantizedEndStep : start + 1;
    const length = Math.max(1, Math.floor((end - start) / 2));
    events.push({
      step: Math.floor(start / 2),
      note: noteName(pitch),
      duration: durationName(length),
      velocity:
        given(note.velocity) && note.velocity > 0 ? note.velocity / 127 : 0.35 + 0.3 * random(),
    });
  }
  return events;
}
