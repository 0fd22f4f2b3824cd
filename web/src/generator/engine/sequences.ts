import type { DrumHit, DrumLane, NoteEvent } from "../pattern-types";
import type { MelodyWalk } from "./melody-walk";
import { drumSlots, hitChance, humanizeDelay, LANE_NOTES, noteSlots } from "./timing";
import { Tone } from "./tone";
import type { Voice } from "./voices";

/** Anything on the transport the engine later stops and releases. */
export interface Sequence {
  dispose(): void;
}

interface SequenceContext {
  bpm: () => number;
  random: () => number;
}

/** A slot's place in the loop in the transport's bars:quarters:sixteenths notation. */
const slotTime = (slot: number): string => `0:0:${slot}`;

function loopingPart<T>(
  slots: Map<number, T[]>,
  bars: number,
  play: (time: number, items: T[]) => void,
): Sequence {
  const events = [...slots.entries()].map(([slot, items]) => ({ time: slotTime(slot), items }));
  const part = new Tone.Part<{ time: string; items: T[] }>((time, event) => {
    play(time, event.items);
  }, events);
  part.loop = true;
  part.loopStart = 0;
  part.loopEnd = `${bars}m`;
  part.start(0);
  return {
    dispose() {
      try {
        part.stop();
        part.dispose();
      } catch {
        // Released already.
      }
    },
  };
}

/** A looping note sequence: each slot's events play together, humanised as one. */
export function noteSequence(
  voice: () => Voice | null,
  events: readonly NoteEvent[],
  bars: number,
  ctx: SequenceContext,
): Sequence {
  return loopingPart(noteSlots(events, bars), bars, (time, slotEvents) => {
    const instrument = voice();
    if (!instrument) return;
    const at = time + humanizeDelay(ctx.bpm(), ctx.random);
    for (const event of slotEvents) instrument.play(event.note, event.duration, at, event.velocity);
  });
}

export interface DrumContext {
  random: () => number;
  laneOn: (lane: DrumLane) => boolean;
  onKick: (time: number) => void;
}

export function drumSequence(
  kit: () => Voice | null,
  hits: readonly DrumHit[],
  bars: number,
  ctx: DrumContext,
): Sequence {
  return loopingPart(drumSlots(hits, bars), bars, (time, slotHits) => {
    const voice = kit();
    if (!voice) return;
    for (const hit of slotHits) {
      if (!ctx.laneOn(hit.lane)) continue;
      if (ctx.random() >= hitChance(hit.lane)) continue;
      const at = time + (hit.microOffset ?? 0);
      voice.play(LANE_NOTES[hit.lane], "16n", at, hit.velocity);
      if (hit.lane === "kick") ctx.onKick(at);
    }
  });
}

export interface WalkContext extends SequenceContext {
  melodyOn: () => boolean;
  density: () => number;
}

/** The simple mode's melody: every eighth note the walk may give a note. */
export function walkLoop(voice: () => Voice | null, walk: MelodyWalk, ctx: WalkContext): Sequence {
  const loop = new Tone.Loop((time) => {
    if (!ctx.melodyOn()) return;
    const note = walk.next(ctx.density());
    const instrument = voice();
    if (!note || !instrument) return;
    instrument.play(
      note.note,
      note.duration,
      time + humanizeDelay(ctx.bpm(), ctx.random),
      note.velocity,
    );
  }, "8n");
  loop.start(0);
  return {
    dispose() {
      try {
        loop.stop();
        loop.dispose();
      } catch {
        // Released already.
      }
    },
  };
}
