import { GENRE_PROFILES, genreKey, HUMANISATION } from "./genres";
import { clamp, STEPS_PER_BAR } from "./music-time";
import type { DrumHit, NoteEvent } from "./pattern-types";
import { pick, type Random } from "./random";

const ODD = [1, 3, 5, 7];
const byStep = (a: DrumHit, b: DrumHit) => a.step - b.step;

/** Timing spread, snare drag, hat swing and accents of the genre; a draw for every hit. */
export function humanise(hits: readonly DrumHit[], genre: string, h: Random): DrumHit[] {
  const p = HUMANISATION[genreKey(genre)];
  const spread = (jitter: number) => (h() - 0.5) * 2 * jitter;
  return hits.map((hit) => {
    const r = hit.step % STEPS_PER_BAR;
    let velocity = hit.velocity;
    let offset: number;
    if (hit.lane === "kick") {
      offset = spread(p.kickJitter);
      if (r === 0) velocity += p.kickAccent;
    } else if (hit.lane === "snare") {
      offset = p.snareDrag + spread(p.snareJitter);
      if (r === 2 || r === 6) velocity += p.snareAccent;
    } else {
      const odd = r % 2 === 1;
      offset = (odd ? p.hatSwingBias : 0) + spread(odd ? p.hatOffJitter : p.hatOnJitter);
      if (odd && p.hatOffJitter !== 0) velocity += (h() - 0.5) * 0.15;
    }
    // + 0 turns a −0 from a zero jitter into 0.
    return { ...hit, velocity: clamp(velocity, 0.05, 1), microOffset: offset + 0 };
  });
}

/** Quiet off-beat snares between the backbeats, late by half the genre's drag. */
export function addGhostSnares(hits: readonly DrumHit[], genre: string, h: Random): DrumHit[] {
  const p = HUMANISATION[genreKey(genre)];
  const chance = p.ghostSnareChance;
  if (chance === 0 || hits.length === 0) return [...hits];
  const out = [...hits];
  const bars = Math.floor(Math.max(...hits.map((hit) => hit.step)) / STEPS_PER_BAR) + 1;
  for (let bar = 0; bar < bars; bar++) {
    if (h() > chance) continue;
    const count = h() < chance * 0.5 ? 2 : 1;
    for (let i = 0; i < count; i++) {
      // Ghosts already added count as taken, so two never share a step.
      const taken = new Set(
        out
          .filter((hit) => hit.lane === "snare" && Math.floor(hit.step / STEPS_PER_BAR) === bar)
          .map((hit) => hit.step % STEPS_PER_BAR),
      );
      const free = ODD.filter((position) => !taken.has(position));
      if (free.length === 0) break;
      const position = pick(free, h);
      out.push({
        step: bar * STEPS_PER_BAR + position,
        lane: "snare",
        duration: "8n",
        velocity: 0.18 + 0.14 * h(),
        microOffset: 0.5 * p.snareDrag + (h() - 0.5) * 2 * p.snareJitter,
      });
    }
  }
  return out.sort(byStep);
}

/** Boom-bap over `bars` bars, the same for every genre before humanising and ghosts. */
export function basicGroove(bars: number, genre: string, h: Random): DrumHit[] {
  const kick0 = 0.82 + 0.06 * h();
  const kick7 = 0.78 + 0.06 * h();
  const snare = 0.68 + 0.08 * h();
  const hats = [0.42, 0.36, 0.42, 0.36].map((v) => v + 0.08 * h());
  const hits: DrumHit[] = [];
  for (let bar = 0; bar < bars; bar++) {
    const at = bar * STEPS_PER_BAR;
    hits.push(
      { step: at, lane: "kick", duration: "8n", velocity: kick0 },
      { step: at + 7, lane: "kick", duration: "8n", velocity: kick7 },
      { step: at + 4, lane: "snare", duration: "8n", velocity: snare },
      ...hats.map(
        (velocity, i): DrumHit => ({
          step: at + 2 * i,
          lane: "hat",
          duration: "16n",
          velocity,
        }),
      ),
    );
  }
  return addGhostSnares(humanise(hits.sort(byStep), genre, h), genre, h);
}

const HAT_SETS: Readonly<Record<string, readonly (readonly number[])[]>> = {
  busy: [
    [0, 1, 2, 3, 4, 5, 6, 7],
    [0, 2, 3, 4, 6, 7],
    [0, 1, 3, 4, 5, 7],
    [0, 2, 4, 5, 6],
  ],
  steady: [
    [0, 2, 4, 6],
    [1, 3, 5, 7],
    [0, 3, 4, 7],
    [0, 2, 5, 7],
  ],
  sparse: [
    [0, 4],
    [1, 5],
    [0, 5],
    [2, 6],
  ],
};

/** A groove that follows the chords' energy and leaves room around the melody's notes. */
export function proceduralDrums(
  energy: { bars: readonly number[]; average: number },
  melody: readonly NoteEvent[],
  genre: string,
  h: Random,
): DrumHit[] {
  const profile = GENRE_PROFILES[genreKey(genre)];
  const firstKick = profile.kickPositions[0] ?? 0;
  const firstSnare = profile.snarePositions[0] ?? 0;
  const melodySteps = new Set(melody.map((n) => n.step));
  const hits: DrumHit[] = [];
  energy.bars.forEach((e, b) => {
    const at = b * STEPS_PER_BAR;
    const hit = (position: number, lane: DrumHit["lane"], velocity: number) =>
      hits.push({ step: at + position, lane, duration: "8n", velocity });

    const kicks = [...profile.kickPositions];
    if (h() < 0.45) {
      const extra = (firstKick + (h() < 0.5 ? 3 : 6)) % STEPS_PER_BAR;
      if (!kicks.includes(extra)) kicks.push(extra);
    }
    if (h() < 0.28 && kicks.length > 1) {
      const dropped = pick(
        kicks.filter((k) => k !== 0),
        h,
      );
      kicks.splice(kicks.indexOf(dropped), 1);
    }
    for (const k of [...kicks].sort((x, y) => x - y)) {
      if (h() < 0.85 + 0.15 * e) hit(k, "kick", 0.6 + 0.15 * h());
    }
    if (e > 0.6 && h() < 0.4) hit((firstKick + 3) % STEPS_PER_BAR, "kick", 0.45 + 0.1 * h());

    const snares = [...profile.snarePositions];
    if (h() < 0.18) {
      const extra = (firstSnare + (h() < 0.5 ? 1 : 5)) % STEPS_PER_BAR;
      if (!kicks.includes(extra) && !snares.includes(extra)) snares.push(extra);
    }
    for (const s of snares) hit(s, "snare", 0.5 + 0.15 * h());

    const notesInBar = melody.filter((n) => n.step >= at && n.step < at + STEPS_PER_BAR).length;
    const ghostChance = profile.ghostSnareChance * (notesInBar < 2 ? 1.5 : 0.7);
    if (h() < ghostChance) {
      const free = ODD.filter((p) => !profile.snarePositions.includes(p));
      if (free.length > 0) hit(pick(free, h), "snare", 0.18 + 0.1 * h());
    }

    const level = clamp(0.6 * energy.average + 0.4 * e, 0.2, 1);
    const sets = HAT_SETS[level > 0.6 ? "busy" : level > 0.35 ? "steady" : "sparse"] ?? [];
    for (const position of pick(sets, h)) {
      if (melodySteps.has(at + position) && h() < 0.4) continue;
      const velocity =
        position % 2 === 1 ? 0.22 + 0.12 * h() + 0.08 * profile.swingBias : 0.35 + 0.15 * h();
      hit(position, "hat", velocity);
    }
  });
  return humanise(hits, genre, h).sort(byStep);
}

/** The hits of the first bar: a Pattern's groove is one bar long. */
export const firstBar = (hits: readonly DrumHit[]): DrumHit[] =>
  hits.filter((hit) => hit.step < STEPS_PER_BAR);
