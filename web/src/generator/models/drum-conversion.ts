import { STEPS_PER_BAR } from "../music-time";
import type { DrumHit, DrumLane } from "../pattern-types";
import { given, type QuantizedSequence } from "./note-sequence";

/** General MIDI drum pitches the kit plays; the model's other instruments are dropped. */
const LANE_OF: Readonly<Record<number, DrumLane>> = {
  36: "kick",
  38: "snare",
  42: "hat",
  46: "hat",
};

/** A two-bar sample as DrumHits on eighth-note steps; empty when no hit is usable. */
export function drumsFromSequence(sequence: QuantizedSequence | undefined): DrumHit[] {
  const hits: DrumHit[] = [];
  for (const note of sequence?.notes ?? []) {
    const lane = LANE_OF[given(note.pitch) ? note.pitch : 36];
    if (!lane) continue;
    const start = given(note.quantizedStartStep) ? note.quantizedStartStep : 0;
    const end = given(note.quantizedEndStep) ? note.quantizedEndStep : start + 1;
    hits.push({
      step: Math.floor(start / 2),
      lane,
      duration: end - start >= 2 ? "8n" : "16n",
      velocity: (given(note.velocity) && note.velocity > 0 ? note.velocity : 80) / 127,
    });
  }
  return hits;
}

/** The two-bar hits repeated over n bars, in step order. */
export function tileDrums(hits: readonly DrumHit[], bars: number): DrumHit[] {
  const two = 2 * STEPS_PER_BAR;
  const end = STEPS_PER_BAR * bars;
  const out: DrumHit[] = [];
  for (let block = 0; block < bars; block += 2) {
    for (const hit of hits) {
      const step = two * (block / 2) + (hit.step % two);
      if (step < end) out.push({ ...hit, step });
    }
  }
  return out.sort((a, b) => a.step - b.step);
}
