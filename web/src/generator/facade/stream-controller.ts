import { bassLine } from "../bass-line";
import { curatedVoicing, strummedVoices } from "../chords";
import { kitForSeed } from "../drum-kits";
import { basicGroove, firstBar } from "../drums";
import type { GeneratorEngine } from "../engine/engine-types";
import { GENRE_PROFILES, genreKey, PROGRESSION_BANKS } from "../genres";
import { intervalWalkMelody } from "../melody";
import { clamp } from "../music-time";
import type { ChordBar, Pattern } from "../pattern-types";
import { isScaleName, SCALES } from "../pitch";
import { pick, type Random, streamRandom } from "../random";
import type { SoundParams } from "../sound-params";

export type MutationType =
  "nudge-effects" | "swap-drum-groove" | "mutate-melody" | "swap-chord-prog" | "cycle-drum-kit";

export interface Mutation {
  type: MutationType;
  baseDelaySeconds: number;
  weight: number;
}

export const MUTATIONS: readonly Mutation[] = [
  { type: "nudge-effects", baseDelaySeconds: 20, weight: 5 },
  { type: "swap-drum-groove", baseDelaySeconds: 35, weight: 4 },
  { type: "mutate-melody", baseDelaySeconds: 35, weight: 4 },
  { type: "swap-chord-prog", baseDelaySeconds: 50, weight: 3 },
  { type: "cycle-drum-kit", baseDelaySeconds: 80, weight: 1 },
];

const walk = (table: readonly Mutation[], s: number): MutationType | null => {
  const total = table.reduce((sum, m) => sum + m.weight, 0);
  let sum = 0;
  for (const m of table) {
    sum += m.weight / total;
    if (sum > s) return m.type;
  }
  return null;
};

/** The next mutation by weight, never the last one again unless the second walk finds none. */
export function pickMutation(order: Random, last: MutationType | null): MutationType {
  const first = walk(MUTATIONS, order()) ?? "nudge-effects";
  if (first !== last) return first;
  return (
    walk(
      MUTATIONS.filter((m) => m.type !== last),
      order(),
    ) ?? first
  );
}

const NUDGED: readonly (keyof SoundParams)[] = [
  "filterCutoff",
  "reverb",
  "vinyl",
  "wobble",
  "hiss",
];
/** Chord voices of a mutation: looser than a build's. */
const MUTATION_STRUM = { lateChance: 0.4, velocityBase: 0.32 };
const FADE_SECONDS = 1;
const KIT_FADE_SECONDS = 1.5;
const BARS = 4;

export type StreamEngine = Pick<
  GeneratorEngine,
  | "getEffects"
  | "setEffects"
  | "replaceMelodySequence"
  | "replaceChordSequence"
  | "replaceBassSequence"
  | "replaceDrumSequence"
  | "replaceDrumKit"
>;

/** Full mode's slow evolution: one mutation at a time, on wall-clock delays. */
export class StreamController {
  private readonly order: Random;
  private readonly chordsRandom: Random;
  private readonly groove: Random;
  private readonly melodyRandom: Random;
  private readonly effects: Random;
  private readonly root: string;
  private readonly scale: readonly number[];
  private chords: ChordBar[];
  private progressionIndex = 0;
  private kitOffset: number;
  private last: MutationType | null = null;
  private running = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private wake: (() => void) | null = null;

  constructor(
    private readonly pattern: Pattern,
    private readonly engine: StreamEngine,
    private readonly onError: (error: unknown) => void = () => {},
  ) {
    const seed = pattern.seed;
    this.order = streamRandom(seed, "stream-order");
    this.chordsRandom = streamRandom(seed, "stream-chords");
    this.groove = streamRandom(seed, "stream-groove");
    this.melodyRandom = streamRandom(seed, "stream-melody");
    this.effects = streamRandom(seed, "stream-effects");
    const [root = "A", scaleName] = pattern.key.split(" ");
    this.root = root;
    this.scale = SCALES[isScaleName(scaleName) ? scaleName : "minor"];
    this.chords = pattern.chords;
    this.kitOffset = pattern.drumKitOffset;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    void this.loop();
  }

  stop(): void {
    this.running = false;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.wake?.();
    this.wake = null;
  }

  get isRunning(): boolean {
    return this.running;
  }

  /** The type picked last, for observers of the sequence. */
  get lastMutation(): MutationType | null {
    return this.last;
  }

  private async loop(): Promise<void> {
    while (this.running) {
      const type = pickMutation(this.order, this.last);
      this.last = type;
      const base = MUTATIONS.find((m) => m.type === type)?.baseDelaySeconds ?? 20;
      await this.sleep(base * (0.8 + 0.4 * this.order()) * 1000);
      if (!this.running) return;
      try {
        await this.apply(type);
      } catch (error) {
        this.onError(error);
      }
    }
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => {
      this.wake = resolve;
      this.timer = setTimeout(() => {
        this.timer = null;
        this.wake = null;
        resolve();
      }, ms);
    });
  }

  private get genre() {
    return genreKey(this.pattern.genre);
  }

  private async apply(type: MutationType): Promise<void> {
    switch (type) {
      case "nudge-effects": {
        const key = pick(NUDGED, this.effects);
        const delta = (this.effects() - 0.5) * 0.12;
        this.engine.setEffects({ [key]: clamp(this.engine.getEffects()[key] + delta, 0, 1) });
        return;
      }
      case "swap-drum-groove": {
        this.groove();
        const hits = firstBar(basicGroove(BARS, this.genre, this.groove));
        await this.engine.replaceDrumSequence(hits, FADE_SECONDS, 1);
        return;
      }
      case "mutate-melody": {
        const melody = intervalWalkMelody(this.chords, this.root, this.scale, this.melodyRandom);
        const voices = strummedVoices(this.chords, this.melodyRandom, MUTATION_STRUM);
        await this.engine.replaceMelodySequence(melody, BARS, FADE_SECONDS);
        await this.engine.replaceChordSequence(voices, BARS, FADE_SECONDS);
        return;
      }
      case "swap-chord-prog": {
        const bank = PROGRESSION_BANKS[this.genre];
        let index = Math.floor(this.chordsRandom() * bank.length);
        if (index === this.progressionIndex && bank.length > 1) index = (index + 1) % bank.length;
        this.progressionIndex = index;
        this.chords = curatedVoicing(bank[index] ?? [], this.root, this.scale, this.chordsRandom);
        const voices = strummedVoices(this.chords, this.chordsRandom, MUTATION_STRUM);
        const family = pick(GENRE_PROFILES[this.genre].bassFamilies, this.chordsRandom);
        const bass = bassLine(this.chords, family, this.chordsRandom);
        const melody = intervalWalkMelody(this.chords, this.root, this.scale, this.melodyRandom);
        await Promise.all([
          this.engine.replaceChordSequence(voices, BARS, FADE_SECONDS),
          this.engine.replaceBassSequence(bass, BARS, FADE_SECONDS),
          this.engine.replaceMelodySequence(melody, BARS, FADE_SECONDS),
        ]);
        return;
      }
      case "cycle-drum-kit": {
        this.kitOffset += 1;
        // The engine honours a Pattern's kit id first, so name the kit the new offset picks.
        const drumKitId = kitForSeed(this.pattern.seed, this.genre, this.kitOffset);
        await this.engine.replaceDrumKit(
          { ...this.pattern, drumKitOffset: this.kitOffset, drumKitId },
          KIT_FADE_SECONDS,
        );
        return;
      }
    }
  }
}
