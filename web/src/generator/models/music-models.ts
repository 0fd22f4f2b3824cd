import type { EngineModels } from "../engine/engine-types";
import type { ChordBar, DrumHit, NoteEvent } from "../pattern-types";
import { midiOf } from "../pitch";
import type { Random } from "../random";
import { chordProgression, symbolRoot } from "./chord-symbols";
import { drumsFromSequence, tileDrums } from "./drum-conversion";
import { melodyFromSequence, melodyPrimer, melodySteps } from "./melody-request";
import {
  type DrumModel,
  type MelodyModel,
  type ModelLibrary,
  magentaLibrary,
} from "./model-library";
import {
  checkpointUrl,
  DRUM_CHECKPOINT,
  getModelCheckpointBase,
  MELODY_CHECKPOINT,
} from "./model-settings";

export const MODEL_TEMPERATURE = 0.5;
/** A checkpoint of a few MB over a slow link; past this the model counts as failed. */
export const MODEL_LOAD_LIMIT_MS = 30_000;
/** A generation that has not answered by now is dropped; the current sequences stay. */
export const MODEL_GENERATE_LIMIT_MS = 15_000;

type ModelStatus = "not-loaded" | "loading" | "loaded" | "failed";

export interface MusicModelsOptions {
  library?: ModelLibrary;
  /** The checkpoint base; the deployment setting when absent. */
  checkpointBase?: string;
  loadLimitMs?: number;
  generateLimitMs?: number;
  /** Unseeded draws for velocities the model leaves out. */
  random?: Random;
}

function withinLimit<T>(work: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

class ModelSlot<M> {
  status: ModelStatus = "not-loaded";
  model: M | null = null;
  private pending: Promise<boolean> | null = null;

  constructor(
    private readonly open: (url: string) => Promise<M & { initialize(): Promise<void> }>,
    private readonly path: string,
    private readonly failureText: string,
  ) {}

  load(base: string, limitMs: number): Promise<boolean> {
    if (this.status === "loaded") return Promise.resolve(true);
    if (this.status === "failed") return Promise.resolve(false);
    if (this.pending) return this.pending;
    const url = checkpointUrl(base, this.path);
    if (!url) {
      // No checkpoint store in this deployment: the Pattern's own material is the normal path.
      this.status = "failed";
      return Promise.resolve(false);
    }
    this.status = "loading";
    const work = (async () => {
      const model = await this.open(url);
      await model.initialize();
      return model;
    })();
    this.pending = withinLimit(work, limitMs, "loading the model").then(
      (model) => {
        this.model = model;
        this.status = "loaded";
        return true;
      },
      (error: unknown) => {
        console.error(this.failureText, error);
        this.status = "failed";
        return false;
      },
    );
    return this.pending;
  }
}

/** The two optional model upgrades; failed is final for the run. */
export class MusicModels {
  private readonly library: ModelLibrary;
  private readonly melody: ModelSlot<MelodyModel>;
  private readonly drums: ModelSlot<DrumModel>;
  private readonly random: Random;

  constructor(private readonly options: MusicModelsOptions = {}) {
    this.library = options.library ?? magentaLibrary;
    this.random = options.random ?? Math.random;
    this.melody = new ModelSlot(
      (url) => this.library.melodyModel(url),
      MELODY_CHECKPOINT,
      "Failed to load ImprovRNN model:",
    );
    this.drums = new ModelSlot(
      (url) => this.library.drumModel(url),
      DRUM_CHECKPOINT,
      "Failed to load drum generation model:",
    );
  }

  private get base(): string {
    return this.options.checkpointBase ?? getModelCheckpointBase();
  }

  private get loadLimit(): number {
    return this.options.loadLimitMs ?? MODEL_LOAD_LIMIT_MS;
  }

  private get generateLimit(): number {
    return this.options.generateLimitMs ?? MODEL_GENERATE_LIMIT_MS;
  }

  loadMelodyModel(): Promise<boolean> {
    return this.melody.load(this.base, this.loadLimit);
  }

  loadDrumModel(): Promise<boolean> {
    return this.drums.load(this.base, this.loadLimit);
  }

  isMelodyModelReady(): boolean {
    return this.melody.status === "loaded";
  }

  isDrumModelReady(): boolean {
    return this.drums.status === "loaded";
  }

  /** A melody improvised over the chords, or nothing. */
  generateModelMelody(
    chords: readonly ChordBar[],
    bars: number,
    temperature = MODEL_TEMPERATURE,
  ): Promise<NoteEvent[] | undefined> {
    const first = chords[0];
    if (!first) return Promise.resolve(undefined);
    return this.melodyOver(midiOf(first.root), chordProgression(chords, bars), bars, temperature);
  }

  /** A two-bar groove tiled over `bars` bars, or nothing. */
  async generateModelDrums(
    bars: number,
    temperature = MODEL_TEMPERATURE,
  ): Promise<DrumHit[] | undefined> {
    const model = this.drums.model;
    if (this.drums.status !== "loaded" || !model) return undefined;
    try {
      const [first] = await withinLimit(
        model.sample(1, temperature),
        this.generateLimit,
        "sampling",
      );
      const hits = drumsFromSequence(first);
      return hits.length > 0 ? tileDrums(hits, bars) : undefined;
    } catch (error) {
      console.error("ML drum generation failed:", error);
      return undefined;
    }
  }

  private async melodyOver(
    rootMidi: number,
    progression: string[],
    bars: number,
    temperature: number,
  ): Promise<NoteEvent[] | undefined> {
    const model = this.melody.model;
    if (this.melody.status !== "loaded" || !model) return undefined;
    try {
      const answer = await withinLimit(
        model.continueSequence(melodyPrimer(rootMidi), melodySteps(bars), temperature, progression),
        this.generateLimit,
        "continuing the melody",
      );
      const events = melodyFromSequence(answer, this.random);
      return events.length > 0 ? events : undefined;
    } catch (error) {
      console.error("ML melody generation failed:", error);
      return undefined;
    }
  }

  /**
   * The models as the engine sees them. The engine hands chords as texts: a ChordBar's root
   * ("A2") or a symbol ("Am7"); roots without an octave sit in octave 2, as the full Patterns' do.
   */
  forEngine(): EngineModels {
    return {
      load: async () => {
        await Promise.all([this.loadMelodyModel(), this.loadDrumModel()]);
      },
      melodyReady: () => this.isMelodyModelReady(),
      drumsReady: () => this.isDrumModelReady(),
      continueMelody: async (chords: readonly (string | ChordBar)[], bars) => {
        const first = chords[0];
        if (first === undefined) return [];
        if (typeof first !== "string") {
          return (await this.generateModelMelody(chords as ChordBar[], bars)) ?? [];
        }
        const texts = chords as readonly string[];
        const symbols = texts.map((text) => {
          const letter = symbolRoot(text);
          const octave = /^[A-G]#?(-?\d)$/.exec(text);
          return octave && letter ? letter : text;
        });
        const letter = symbolRoot(first) ?? "C";
        const octave = /^[A-G]#?(-?\d)$/.exec(first)?.[1] ?? "2";
        const progression = Array.from(
          { length: bars },
          (_, b) => symbols[b % symbols.length] ?? "C",
        );
        return (
          (await this.melodyOver(
            midiOf(`${letter}${octave}`),
            progression,
            bars,
            MODEL_TEMPERATURE,
          )) ?? []
        );
      },
      sampleDrums: async (bars) => (await this.generateModelDrums(bars)) ?? [],
    };
  }
}
