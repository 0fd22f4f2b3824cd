import type { NoteEvent, SectionName } from "./pattern-types";

const SECTION_STEPS = 32;

type Shape = (section: SectionName, t: number) => number;

/** Fades across the outro, from 0.6 at its start towards 0.2. */
const outro = (t: number) => 0.6 - (0.4 * t) / SECTION_STEPS;

export const MELODY_SHAPE: Shape = (section, t) =>
  section === "intro" ? 0 : section === "B" ? 0.8 : section === "outro" ? outro(t) : 1;

export const CHORD_SHAPE: Shape = (section, t) =>
  section === "intro" ? 0.5 : section === "B" ? 0.8 : section === "outro" ? outro(t) : 1;

export const BASS_SHAPE: Shape = (section) =>
  section === "intro" ? 0 : section === "outro" ? 0.5 : 1;

/** The 4-bar material copied into every section of the form, each copy at its section's level. */
export function layOverForm(
  events: readonly NoteEvent[],
  form: readonly SectionName[],
  shape: Shape,
): NoteEvent[] {
  const out: NoteEvent[] = [];
  form.forEach((section, i) => {
    for (const event of events) {
      const t = ((event.step % SECTION_STEPS) + SECTION_STEPS) % SECTION_STEPS;
      const velocity = event.velocity * shape(section, t);
      if (velocity > 0.02) out.push({ ...event, step: SECTION_STEPS * i + t, velocity });
    }
  });
  return out;
}
