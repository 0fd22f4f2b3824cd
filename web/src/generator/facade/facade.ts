import { buildPattern } from "../build-pattern";
import type { EngineModels, GeneratorEngine, GeneratorEngineModule } from "../engine/engine-types";
import { copyGeneratorState, type GeneratorState, initialGeneratorState } from "../facade-state";
import type { GenreId, Pattern } from "../pattern-types";
import type { Random } from "../random";
import type { ResolvedOptions } from "../resolve-generation";
import { type MixerLevels, NEUTRAL_SOUND_PARAMS } from "../sound-params";
import { applyEngineCharacter } from "./mode-character";
import { pickAmbienceLayer, SimpleAmbience } from "./simple-ambience";
import { SimpleProgression } from "./simple-progression";
import { StreamController } from "./stream-controller";

export interface FacadeOptions {
  /** The player's chain processes the output; the facade never applies EffectSettings. */
  externalEffects: boolean;
}

export type PlayOptions = ResolvedOptions;

export interface FacadeDependencies {
  /** Sample library base; the engine module's own default when absent. */
  sampleBase?: string;
  /** How the engine module is reached; a dynamic import keeps Tone.js off the start-up path. */
  loadEngine?: () => Promise<
    Pick<GeneratorEngineModule, "createGeneratorEngine" | "setSampleBase">
  >;
  models?: EngineModels;
  /** The engine's context rate: the player's, whose chain takes the generator's stream. */
  sampleRate?: number;
  /** Unseeded draws of the progression; Math.random by default. */
  random?: Random;
}

type Listener = (state: GeneratorState) => void;

const TAG = "[generator]";
const logFailed = (what: string) => (error: unknown) =>
  console.error(`${TAG} ${what} failed:`, error);

const importEngine = (): Promise<GeneratorEngineModule> => import("../engine");

/** The one object through which the front end runs generated music. */
export class GeneratorFacade {
  private readonly state = initialGeneratorState();
  private engine: GeneratorEngine | null = null;
  private enginePending: Promise<GeneratorEngine> | null = null;
  private pattern: Pattern | null = null;
  private stream: StreamController | null = null;
  private templateAmbientIds: string[] | null = null;
  private readonly ambience = new SimpleAmbience();
  private readonly progression: SimpleProgression;
  private readonly listeners = new Set<Listener>();
  private output: AudioNode | null = null;
  /** Where the music waits, connected to nothing, until the player takes its stream. */
  private parked: GainNode | null = null;
  private pendingLevels: Partial<MixerLevels> = {};

  constructor(
    readonly options: FacadeOptions,
    private readonly deps: FacadeDependencies = {},
  ) {
    this.progression = new SimpleProgression(deps.random ?? Math.random);
  }

  async play(genre: GenreId, seed: number, bpm: number, options: PlayOptions = {}): Promise<void> {
    if (this.state.playing) this.stop();
    this.state.genre = genre;
    this.state.seed = seed;
    this.state.bpm = bpm;
    this.templateAmbientIds = options.templateAmbientIds ?? null;
    const pattern = this.build(options);
    const engine = await this.ensureEngine();
    await engine.start(pattern);
    this.becamePlaying(engine, pattern);
  }

  stop(): void {
    this.stopStream();
    this.progression.cancel();
    this.ambience.forget();
    this.engine?.stop();
    this.state.playing = false;
    this.pattern = null;
    this.notify();
  }

  async regenerate(seed: number, options: PlayOptions = {}): Promise<void> {
    this.state.seed = seed;
    if ("templateAmbientIds" in options)
      this.templateAmbientIds = options.templateAmbientIds ?? null;
    this.stopStream();
    const pattern = this.build(options);
    const engine = await this.ensureEngine();
    await engine.regenerate(pattern);
    this.becamePlaying(engine, pattern);
  }

  setStreamMode(enabled: boolean): void {
    if (this.state.simpleMode) return;
    this.state.streamMode = enabled;
    if (enabled && this.state.playing && this.pattern) this.startStream(this.pattern);
    else this.stopStream();
    this.notify();
  }

  setSimpleMode(enabled: boolean): void {
    this.state.simpleMode = enabled;
    if (enabled) {
      this.state.streamMode = false;
      this.stopStream();
    }
    if (this.state.playing) {
      this.regenerate(this.state.seed).catch(logFailed("mode switch"));
    }
    this.notify();
  }

  setMixerLevels(levels: Partial<MixerLevels>): void {
    if (this.engine) this.engine.setMixerLevels(levels);
    else this.pendingLevels = { ...this.pendingLevels, ...levels };
    this.notify();
  }

  getAudioContext(): AudioContext | null {
    try {
      return this.engine?.getAudioContext() ?? null;
    } catch {
      return null;
    }
  }

  connectOutput(node?: AudioNode | null): void {
    this.output = node ?? null;
    if (this.engine) this.routeOutput(this.engine);
  }

  /**
   * With the effects outside, music must never reach the speakers past the player's chain (the
   * moment between a start and the player taking the stream): unconnected, it goes nowhere.
   */
  private routeOutput(engine: GeneratorEngine): void {
    if (this.output || !this.options.externalEffects) {
      engine.connectOutput(this.output);
      return;
    }
    try {
      this.parked ??= engine.getAudioContext().createGain();
      engine.connectOutput(this.parked);
    } catch {
      engine.connectOutput(null);
    }
  }

  getState(): GeneratorState {
    const engine = this.engine;
    if (engine) {
      this.state.mixerLevels = engine.getMixerLevels();
      this.state.effects = engine.getEffects();
      this.state.instrumentInfo = this.state.playing ? engine.getInstrumentInfo() : null;
    } else {
      this.state.mixerLevels = { ...this.state.mixerLevels, ...this.pendingLevels };
    }
    return copyGeneratorState(this.state);
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  dispose(): void {
    this.stop();
    this.engine?.dispose();
    this.engine = null;
    this.enginePending = null;
    this.listeners.clear();
  }

  /** The current simple ambience layer, or null. */
  get ambienceLayer(): string | null {
    return this.ambience.layer;
  }

  private build(options: PlayOptions): Pattern {
    // Genre and tempo are the facade's: a regenerate never changes them.
    return buildPattern({
      ...options,
      seed: this.state.seed,
      genre: this.state.genre,
      bpm: this.state.bpm,
      simple: this.state.simpleMode,
    });
  }

  private becamePlaying(engine: GeneratorEngine, pattern: Pattern): void {
    this.pattern = pattern;
    this.state.playing = true;
    engine.setEffects({ ...NEUTRAL_SOUND_PARAMS });
    this.applyModeCharacter(engine);
    if (!this.state.simpleMode && this.state.streamMode) this.startStream(pattern);
    this.notify();
  }

  private applyModeCharacter(engine: GeneratorEngine): void {
    applyEngineCharacter(engine, this.state.simpleMode);
    if (!this.state.simpleMode) {
      this.progression.cancel();
      this.ambience.switchOff(engine);
      return;
    }
    const layer = pickAmbienceLayer(this.state.genre, this.state.seed, this.templateAmbientIds);
    this.ambience
      .arm(engine, layer, () => this.state.playing && this.state.simpleMode)
      .catch(logFailed("ambience layer"));
    this.progression.schedule(this.state.bpm, (seed) => {
      this.progress(engine, seed).catch(logFailed("simple progression"));
    });
  }

  private async progress(engine: GeneratorEngine, seed: number): Promise<void> {
    if (!this.state.simpleMode || !this.state.playing) return;
    this.state.seed = seed;
    const pattern = buildPattern({
      seed,
      genre: this.state.genre,
      bpm: this.state.bpm,
      simple: true,
    });
    this.pattern = pattern;
    await engine.softRegenerate(pattern, 1);
    if (!this.state.simpleMode || !this.state.playing) return;
    this.applyModeCharacter(engine);
    this.notify();
  }

  private startStream(pattern: Pattern): void {
    this.stopStream();
    const engine = this.engine;
    if (!engine) return;
    this.stream = new StreamController(pattern, engine, logFailed("stream mutation"));
    this.stream.start();
  }

  private stopStream(): void {
    this.stream?.stop();
    this.stream = null;
  }

  private ensureEngine(): Promise<GeneratorEngine> {
    if (this.engine) return Promise.resolve(this.engine);
    if (!this.enginePending) {
      const load = this.deps.loadEngine ?? importEngine;
      this.enginePending = load().then(
        (module) => {
          if (this.deps.sampleBase !== undefined) module.setSampleBase(this.deps.sampleBase);
          const engine = module.createGeneratorEngine({
            sampleBase: this.deps.sampleBase,
            models: this.deps.models,
            sampleRate: this.deps.sampleRate,
          });
          this.engine = engine;
          this.routeOutput(engine);
          if (Object.keys(this.pendingLevels).length > 0) engine.setMixerLevels(this.pendingLevels);
          this.pendingLevels = {};
          return engine;
        },
        (error: unknown) => {
          // A later play may try again (the module may have failed to load transiently).
          this.enginePending = null;
          throw error;
        },
      );
    }
    return this.enginePending;
  }

  private notify(): void {
    if (this.listeners.size === 0) return;
    for (const listener of [...this.listeners]) listener(this.getState());
  }
}

export function createGeneratorFacade(
  options: FacadeOptions,
  deps?: FacadeDependencies,
): GeneratorFacade {
  return new GeneratorFacade(options, deps);
}
