import type { BassFamily } from "./genres";
import { clamp, durationName, durationSteps, STEPS_PER_BAR } from "./music-time";
import type { ChordBar, NoteEvent } from "./pattern-types";
import { midiOf, noteName } from "./pitch";
import type { Random } from "./random";

const BARS = 4;
const END = BARS * STEPS_PER_BAR;

/** Four bars of bass over the chord roots in one of five playing families. */
export function bassLine(chords: readonly ChordBar[], family: BassFamily, h: Random): NoteEvent[] {
  const sorted = [...chords].sort((a, b) => a.bar - b.bar);
  if (sorted.length === 0) return [];
  const events: NoteEvent[] = [];
  const add = (step: number, midi: number, steps: number | "8n", velocity: number) =>
    events.push({
      step,
      note: noteName(midi),
      duration: steps === "8n" ? "8n" : durationName(steps),
      velocity,
    });
  const end = Math.max(...sorted.map((c) => c.bar * STEPS_PER_BAR + durationSteps(c.duration)));
  const cycle = Math.max(STEPS_PER_BAR, STEPS_PER_BAR * Math.ceil(end / STEPS_PER_BAR));
  for (let offset = 0; offset < END; offset += cycle) {
    sorted.forEach((chord, i) => {
      const w = midiOf(chord.root);
      const s = Math.max(1, durationSteps(chord.duration));
      const next = midiOf((sorted[i + 1] ?? sorted[0] ?? chord).root);
      const start = offset + chord.bar * STEPS_PER_BAR;
      switch (family) {
        case "pedal":
          add(start, w, clamp(s, 2, 8), 0.5 + 0.12 * h());
          break;
        case "root-fifth":
        case "octave": {
          const half = clamp(s / 2, 1, 4);
          add(start, w, half, 0.5 + 0.1 * h());
          if (s >= 4) {
            if (family === "root-fifth")
              add(start + Math.floor(s / 2), w + 7, half, 0.4 + 0.1 * h());
            else add(start + Math.floor(s / 2), w + 12, half, 0.38 + 0.1 * h());
          }
          break;
        }
        case "walking": {
          const offsets = s >= 8 ? [0, 2, 4, 6] : s >= 4 ? [0, 2] : [0];
          const second = midiOf(chord.notes[1] ?? chord.root);
          const line = [w, second, w + 7, next - 1];
          offsets.forEach((o, k) => {
            add(start + o, line[k] as number, "8n", (k === 0 ? 0.48 : 0.34) + 0.1 * h());
          });
          break;
        }
        case "syncopated":
          add(start, w, clamp(s / 2, 1, 4), 0.5 + 0.1 * h());
          if (s >= 4)
            add(start + Math.max(1, Math.floor(0.75 * s) - 1), w + 7, "8n", 0.38 + 0.08 * h());
          if (s >= 6 && h() < 0.4) add(start + s - 2, w, "8n", 0.35 + 0.08 * h());
          break;
      }
    });
  }
  return events.filter((e) => e.step < END).sort((a, b) => a.step - b.step);
}
