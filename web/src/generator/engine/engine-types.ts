import type { InstrumentInfo } from "../instruments";
import type { DrumHit, NoteEvent, Pattern } from "../pattern-types";
import type { MixerLevels, SoundParams } from "../sound-params";
import type { Tone } from "./tone";

export type { InstrumentInfo } from "../instruments";
export type { MixerLevels, SoundParams } from "../sound-params";

/**
 * Optional model upgrades (melody in full mode, drums in simple mode). Each answer may be empty;
 * the engine keeps the Pattern's own material then. Absent: the Pattern's material stays.
 */
export interface EngineModels {
  /** Starts loading without being awaited; a rejection only means no upgrades. */
  load(): Promise<void>;
  melodyReady(): boolean;
  drumsReady(): boolean;
  /** Notes over `bars` bars conditioned on the chord roots, eighth-note steps. */
  continueMelody(chords: readonly string[], bars: number): Promise<NoteEvent[]>;
  /** A groove of `bars` bars, eighth-note steps. */
  sampleDrums(bars: number): Promise<DrumHit[]>;
}

export interface EngineOptions {
  /** Sample library base; "/samples/" (the local library) when empty or absent. */
  sampleBase?: string;
  models?: EngineModels;
  /**
   * The live context's rate. WebKitGTK's media-stream source is silent when the stream comes
   * from a context at another rate, so the generator runs at the player's.
   */
  sampleRate?: number;
  /** Renders into this context instead of a live one of its own; its render() gives the audio. */
  context?: InstanceType<typeof Tone.OfflineContext>;
}

/** The generator engine: makes a Pattern audible in its own audio context. */
export interface GeneratorEngine {
  /** Prepares what is missing and starts playing the Pattern. */
  start(pattern: Pattern): Promise<void>;
  /** Stops the transport and everything that plays; instruments are prepared again on start. */
  stop(): void;
  /** New instruments and sequences, transport restarted. */
  regenerate(pattern: Pattern): Promise<void>;
  /** Simple mode: moves to the Pattern without stopping (chord crossfade); else regenerate. */
  softRegenerate(pattern: Pattern, fadeSeconds?: number): Promise<void>;

  setEffects(params: Partial<SoundParams>): void;
  getEffects(): SoundParams;
  setMixerLevels(levels: Partial<MixerLevels>): void;
  getMixerLevels(): MixerLevels;
  /** Amount 0..1, clamped. */
  setTapeSaturation(amount: number): void;
  /** Band gains in dB. */
  setMasterEQ(low: number, mid: number, high: number): void;

  replaceMelodySequence(events: NoteEvent[], bars: number, fadeSeconds?: number): Promise<void>;
  replaceChordSequence(events: NoteEvent[], bars: number, fadeSeconds?: number): Promise<void>;
  replaceBassSequence(events: NoteEvent[], bars: number, fadeSeconds?: number): Promise<void>;
  replaceDrumSequence(hits: DrumHit[], fadeSeconds?: number, bars?: number): Promise<void>;
  replaceDrumKit(pattern: Pattern, fadeSeconds?: number): Promise<void>;

  /** Whether the layer is now on. */
  toggleAmbient(layerId: string): Promise<boolean>;
  isAmbientActive(layerId: string): boolean;
  /** Volume in dB for the layer's player. */
  setAmbientVolume(layerId: string, volumeDb: number): void;

  getAudioContext(): AudioContext;
  /** Output bus to this node, or back to the context's speakers when absent. */
  connectOutput(node?: AudioNode | null): void;
  getInstrumentInfo(): InstrumentInfo;
  /** Stop, then release every stage. */
  dispose(): void;
}

/** What the engine module exports; the facade reaches it through a dynamic import. */
export type CreateGeneratorEngine = (options?: EngineOptions) => GeneratorEngine;

/** The engine module's surface as the facade's dynamic import sees it. */
export interface GeneratorEngineModule {
  createGeneratorEngine: CreateGeneratorEngine;
  /**
   * Base of the sample library for engines created afterwards: "/samples/" (the app's own
   * library) when empty; a remote sample service's address when the deployment sets one.
   */
  setSampleBase(base: string): void;
  getSampleBase(): string;
}
