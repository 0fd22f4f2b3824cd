import { keyTonesOf } from "../instruments";
import type { DrumHit, DrumLane, NoteEvent, Pattern } from "../pattern-types";
import { LOCAL_SAMPLE_BASE, VINYL_LOOP_PATH } from "../sample-library";
import {
  DEFAULT_MIXER_LEVELS,
  DEFAULT_SOUND_PARAMS,
  type MixerLevels,
  normalizeSoundParams,
  type SoundParams,
} from "../sound-params";
import { toneLayerBackend } from "./ambience-backend";
import { AmbienceLayers } from "./ambience-layers";
import type { EngineModels, EngineOptions, GeneratorEngine, InstrumentInfo } from "./engine-types";
import { MasterChain } from "./master-chain";
import { MelodyWalk } from "./melody-walk";
import { SampleLoader } from "./sample-loader";
import { drumSequence, noteSequence, type Sequence, walkLoop } from "./sequences";
import {
  EFFECT_RAMP,
  effectTargets,
  MIXER_RAMP,
  mixerTargets,
  saturationTargets,
} from "./sound-mapping";
import {
  DEFAULT_MELODY_DENSITY,
  duckPoints,
  type LaneSwitches,
  laneVariation,
  loopBars,
  melodyVariation,
  START_DELAY,
  transportSwing,
} from "./timing";
import { setContext, Tone } from "./tone";
import {
  bassToneFor,
  bassUsesSamples,
  drumKitFor,
  instrumentHasSamples,
  keyToneFor,
} from "./voice-choice";
import { bassSynth, chordFallback, drumKit, melodyFallback, sampledOr, type Voice } from "./voices";

type Gain = InstanceType<typeof Tone.Gain>;

interface Tracks {
  melody?: Sequence;
  chords?: Sequence;
  bass?: Sequence;
  drums?: Sequence;
}

const rootOf = (key: string): string => key.split(" ")[0] || "C";

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Linear ramp; a zero time sets the value at once. */
function rampGain(gain: Gain, value: number, seconds: number): void {
  if (seconds > 0) gain.gain.rampTo(value, seconds);
  else gain.gain.value = value;
}

class ToneGeneratorEngine implements GeneratorEngine {
  private readonly raw: BaseAudioContext;
  private readonly tone: InstanceType<typeof Tone.Context>;
  private readonly chain: MasterChain;
  private readonly loader: SampleLoader;
  /** Null when the library has no instrument recordings: the synthesisers play. */
  private readonly instrumentLoader: SampleLoader | null;
  private readonly ambienceOut: Gain;
  private readonly ambience: AmbienceLayers;
  private readonly models: EngineModels | undefined;
  private vinyl: InstanceType<typeof Tone.Player> | null = null;
  private readonly vinylLoad: Promise<void>;

  private disposed = false;
  private started = false;
  private ready = false;
  /** Bumped by every start, regenerate and stop: a superseded call stops at its next await. */
  private run = 0;
  private modelsLoading = false;
  private voices: { melody?: Voice; chords?: Voice; bass?: Voice; drums?: Voice } = {};
  private tracks: Tracks = {};
  private walk: MelodyWalk | null = null;
  private walker: Sequence | null = null;
  private lanes: LaneSwitches = { kick: true, snare: true, hat: true };
  private melodyOn = true;
  private density = DEFAULT_MELODY_DENSITY;
  private variationIds: number[] = [];
  private lastGenre: string | null = null;
  private simple = false;
  private bpm = 75;
  private kitId = "unknown";
  private keyToneId = "piano";
  private bassToneId = "bass-electric";
  private effects: SoundParams = { ...DEFAULT_SOUND_PARAMS };
  private mixer: MixerLevels = { ...DEFAULT_MIXER_LEVELS };

  constructor(options: EngineOptions) {
    // A native context, so the player can take a media-stream node made on it.
    this.tone =
      options.context ??
      new Tone.Context({
        context: new AudioContext({ latencyHint: "playback", sampleRate: options.sampleRate }),
        latencyHint: "playback",
      });
    const raw = this.tone.rawContext as BaseAudioContext;
    this.raw = raw;
    // Tone builds every node on its global context: this engine's own.
    setContext(this.tone);
    const base = options.sampleBase?.trim() || sampleBase;
    this.loader = new SampleLoader(raw, base);
    this.instrumentLoader = instrumentHasSamples(base) ? this.loader : null;
    this.models = options.models;
    this.chain = new MasterChain(raw);
    this.ambienceOut = new Tone.Gain(0.8).connect(this.chain.masterGain);
    this.ambience = new AmbienceLayers(toneLayerBackend(this.loader, this.ambienceOut));
    this.vinylLoad = this.loader.load(VINYL_LOOP_PATH).then(
      (buffer) => {
        if (this.disposed) return;
        this.vinyl = new Tone.Player({ url: new Tone.ToneAudioBuffer(buffer), loop: true });
        this.vinyl.connect(this.chain.vinylGain);
      },
      (error: unknown) => console.warn("[engine] vinyl loop unavailable:", error),
    );
  }

  private get transport() {
    return this.tone.transport;
  }

  async start(pattern: Pattern): Promise<void> {
    const run = ++this.run;
    if (!this.started) {
      await this.tone.resume();
      this.started = true;
    }
    if (!this.ready) {
      await this.prepareAll(pattern, run);
      if (run !== this.run) return;
      this.ready = true;
      this.startNoise();
      this.applyEffects();
    }
    if (!(await this.launch(pattern, run))) return;
    this.loadModels();
    this.tryUpgrades(pattern);
  }

  /** Sequences, tempo and vinyl, then the transport; false when a later call overtook this one. */
  private async launch(pattern: Pattern, run: number): Promise<boolean> {
    this.buildSequences(pattern);
    this.setTempo(pattern);
    await this.vinylLoad;
    if (run !== this.run) return false;
    this.startVinyl();
    this.transport.start(`+${START_DELAY}`);
    return true;
  }

  stop(): void {
    this.run++;
    this.haltTransport();
    this.disposeSequences();
    this.variationIds = [];
    ignore(() => this.chain.noise.stop());
    ignore(() => this.vinyl?.stop());
    this.ambience.stopAll();
    this.ready = false;
  }

  async regenerate(pattern: Pattern): Promise<void> {
    const run = ++this.run;
    this.disposeSequences();
    this.haltTransport();
    if (!this.started) {
      // Regenerating a stopped engine starts it: the context must run then.
      await this.tone.resume();
      this.started = true;
    }
    await this.prepareAll(pattern, run);
    if (run !== this.run) return;
    if (!this.ready) {
      this.ready = true;
      this.startNoise();
      this.applyEffects();
    }
    if (!(await this.launch(pattern, run))) return;
    this.tryUpgrades(pattern);
  }

  async softRegenerate(pattern: Pattern, fadeSeconds = 1): Promise<void> {
    if (!(this.simple && pattern.simple && this.ready && this.walk)) {
      await this.regenerate(pattern);
      return;
    }
    this.lastGenre = pattern.genre;
    this.walk.rekey(rootOf(pattern.key));
    await this.replaceChordSequence(pattern.chordVoices, loopBars(true).chords, fadeSeconds);
    this.tryDrumUpgrade(pattern);
  }

  setEffects(params: Partial<SoundParams>): void {
    this.effects = normalizeSoundParams(params, this.effects);
    this.applyEffects();
  }

  getEffects(): SoundParams {
    return { ...this.effects };
  }

  setMixerLevels(levels: Partial<MixerLevels>): void {
    const given: Partial<MixerLevels> = {};
    for (const [key, value] of Object.entries(levels) as [keyof MixerLevels, unknown][]) {
      if (key in this.mixer && typeof value === "number" && Number.isFinite(value)) {
        given[key] = Math.min(1, Math.max(0, value));
      }
    }
    this.mixer = { ...this.mixer, ...given };
    const t = mixerTargets(this.mixer, given);
    const c = this.chain;
    c.melody.gain.gain.rampTo(t.melodyGain, MIXER_RAMP);
    c.chords.gain.gain.rampTo(t.chordGain, MIXER_RAMP);
    c.bassGain.gain.rampTo(t.bassGain, MIXER_RAMP);
    c.drumBus.gain.rampTo(t.drumBus, MIXER_RAMP);
    c.noiseGain.gain.rampTo(t.noiseGain, MIXER_RAMP);
    c.melody.highPass.frequency.rampTo(t.keysHighPassHz, MIXER_RAMP);
    c.chords.highPass.frequency.rampTo(t.keysHighPassHz, MIXER_RAMP);
  }

  getMixerLevels(): MixerLevels {
    return { ...this.mixer };
  }

  setTapeSaturation(amount: number): void {
    const t = saturationTargets(amount);
    this.chain.saturationWet.gain.rampTo(t.wet, EFFECT_RAMP);
    this.chain.saturationDry.gain.rampTo(t.dry, EFFECT_RAMP);
  }

  setMasterEQ(low: number, mid: number, high: number): void {
    const eq = this.chain.eq;
    const db = (value: number) => (Number.isFinite(value) ? value : 0);
    eq.low.rampTo(db(low), EFFECT_RAMP);
    eq.mid.rampTo(db(mid), EFFECT_RAMP);
    eq.high.rampTo(db(high), EFFECT_RAMP);
  }

  async replaceMelodySequence(events: NoteEvent[], bars: number, fadeSeconds = 1): Promise<void> {
    await this.crossfade(this.chain.melody.gain, fadeSeconds, () => {
      this.tracks.melody?.dispose();
      this.tracks.melody = this.noteTrack(() => this.voices.melody, events, bars);
    });
  }

  async replaceChordSequence(events: NoteEvent[], bars: number, fadeSeconds = 1): Promise<void> {
    await this.crossfade(this.chain.chords.gain, fadeSeconds, () => {
      this.tracks.chords?.dispose();
      this.tracks.chords = this.noteTrack(() => this.voices.chords, events, bars);
    });
  }

  async replaceBassSequence(events: NoteEvent[], bars: number, fadeSeconds = 1): Promise<void> {
    await this.crossfade(this.chain.bassGain, fadeSeconds, () => {
      this.tracks.bass?.dispose();
      this.tracks.bass =
        events.length > 0 ? this.noteTrack(() => this.voices.bass, events, bars) : undefined;
    });
  }

  async replaceDrumSequence(hits: DrumHit[], fadeSeconds = 1, bars = 1): Promise<void> {
    await this.crossfade(this.chain.drumBus, fadeSeconds, () => {
      this.tracks.drums?.dispose();
      this.tracks.drums = this.drumTrack(hits, bars);
    });
  }

  async replaceDrumKit(pattern: Pattern, fadeSeconds = 1.5): Promise<void> {
    const gain = this.chain.drumBus;
    const remembered = gain.gain.value;
    rampGain(gain, 0, fadeSeconds);
    await wait(fadeSeconds * 1000 + 50);
    await this.prepareKit(pattern);
    rampGain(gain, remembered, fadeSeconds);
  }

  toggleAmbient(layerId: string): Promise<boolean> {
    return this.ambience.toggle(layerId);
  }

  isAmbientActive(layerId: string): boolean {
    return this.ambience.isActive(layerId);
  }

  setAmbientVolume(layerId: string, volumeDb: number): void {
    this.ambience.setVolume(layerId, volumeDb);
  }

  getAudioContext(): AudioContext {
    // Only an engine made without an offline context is ever asked for its live context.
    return this.raw as AudioContext;
  }

  connectOutput(node?: AudioNode | null): void {
    this.chain.connectOutput(node);
  }

  getInstrumentInfo(): InstrumentInfo {
    const palette = keyTonesOf(this.lastGenre ?? "chillhop")[0]?.label ?? "Piano";
    return {
      palette,
      melody: this.keyToneId,
      chords: this.keyToneId,
      bass: this.bassToneId,
      drums: this.kitId,
    };
  }

  dispose(): void {
    this.disposed = true;
    this.stop();
    for (const voice of Object.values(this.voices)) voice?.dispose();
    this.voices = {};
    ignore(() => this.vinyl?.dispose());
    ignore(() => this.ambienceOut.dispose());
    this.chain.dispose();
    ignore(() => this.tone.dispose());
  }

  /** Voices that arrive after a newer start, regenerate or stop are released unheard. */
  private async prepareAll(pattern: Pattern, run: number): Promise<void> {
    const key = keyToneFor(pattern);
    const bassTone = bassToneFor(pattern);
    for (const kind of ["melody", "chords", "bass"] as const) this.voices[kind]?.dispose();
    this.voices = { drums: this.voices.drums };
    const loader = this.instrumentLoader;
    const [melody, chords, bass] = await Promise.all([
      sampledOr(loader, key.instrument, melodyFallback),
      sampledOr(loader, key.instrument, chordFallback),
      bassUsesSamples(bassTone)
        ? sampledOr(loader, "bass-electric", () => bassSynth(bassTone))
        : Promise.resolve(bassSynth(bassTone)),
      this.prepareKit(pattern),
    ]);
    if (run !== this.run) {
      for (const voice of [melody, chords, bass]) voice.dispose();
      return;
    }
    melody.connect(this.chain.melody.input);
    chords.connect(this.chain.chords.input);
    bass.connect(this.chain.bassLowPass);
    this.voices.melody = melody;
    this.voices.chords = chords;
    this.voices.bass = bass;
    this.keyToneId = key.id;
    this.bassToneId = bassTone;
  }

  private async prepareKit(pattern: Pattern): Promise<void> {
    const kitId = drumKitFor(pattern);
    this.voices.drums?.dispose();
    this.voices.drums = undefined;
    const kit = await drumKit(this.loader, kitId);
    kit.connect(this.chain.drumBus);
    this.voices.drums = kit;
    this.kitId = kitId;
  }

  private buildSequences(pattern: Pattern): void {
    this.lastGenre = pattern.genre;
    this.simple = pattern.simple;
    this.bpm = pattern.bpm;
    this.disposeSequences();
    this.lanes = { kick: true, snare: true, hat: true };
    this.melodyOn = true;
    this.density = DEFAULT_MELODY_DENSITY;
    this.scheduleVariations();
    const bars = loopBars(pattern.simple);
    if (pattern.simple) {
      if (this.walk) this.walk.rekey(rootOf(pattern.key));
      else this.walk = new MelodyWalk(rootOf(pattern.key));
      this.walker = walkLoop(() => this.voices.melody ?? null, this.walk, {
        bpm: () => this.bpm,
        random: Math.random,
        melodyOn: () => this.melodyOn,
        density: () => this.density,
      });
    } else {
      this.tracks.melody = this.noteTrack(() => this.voices.melody, pattern.melody, bars.melody);
    }
    this.tracks.chords = this.noteTrack(() => this.voices.chords, pattern.chordVoices, bars.chords);
    if (pattern.bass.length > 0) {
      this.tracks.bass = this.noteTrack(() => this.voices.bass, pattern.bass, bars.bass);
    }
    this.tracks.drums = this.drumTrack(pattern.drumGroove, 1);
  }

  private noteTrack(voice: () => Voice | undefined, events: readonly NoteEvent[], bars: number) {
    return noteSequence(() => voice() ?? null, events, bars, {
      bpm: () => this.bpm,
      random: Math.random,
    });
  }

  private drumTrack(hits: readonly DrumHit[], bars: number): Sequence {
    return drumSequence(() => this.voices.drums ?? null, hits, bars, {
      random: Math.random,
      laneOn: (lane: DrumLane) => this.lanes[lane],
      onKick: (time) => this.chain.duck(duckPoints(time)),
    });
  }

  private scheduleVariations(): void {
    for (const id of this.variationIds) ignore(() => this.transport.clear(id));
    this.variationIds = [
      this.transport.scheduleRepeat(
        () => {
          this.lanes = laneVariation(Math.random);
        },
        "4m",
        "4m",
      ),
      this.transport.scheduleRepeat(
        () => {
          const v = melodyVariation(Math.random);
          this.melodyOn = v.on;
          this.density = v.density;
        },
        "8m",
        "8m",
      ),
    ];
  }

  private setTempo(pattern: Pattern): void {
    this.transport.bpm.value = pattern.bpm;
    this.transport.swing = transportSwing(pattern);
    this.transport.swingSubdivision = "16n";
  }

  private haltTransport(): void {
    ignore(() => this.transport.stop());
    ignore(() => this.transport.cancel(0));
    ignore(() => {
      this.transport.position = 0;
    });
  }

  private disposeSequences(): void {
    for (const track of Object.values(this.tracks)) track?.dispose();
    this.tracks = {};
    this.walker?.dispose();
    this.walker = null;
  }

  private startNoise(): void {
    if (this.chain.noise.state !== "started") ignore(() => this.chain.noise.start());
  }

  private startVinyl(): void {
    if (this.vinyl && this.vinyl.state !== "started") ignore(() => this.vinyl?.start());
  }

  private applyEffects(): void {
    const t = effectTargets(this.effects);
    const c = this.chain;
    c.masterLowPass.frequency.rampTo(t.masterLowPassHz, EFFECT_RAMP);
    c.chords.reverb.setWet(t.chordReverbWet, EFFECT_RAMP);
    c.melody.reverb.setWet(t.melodyReverbWet, EFFECT_RAMP);
    c.drumReverb.setWet(t.drumReverbWet, EFFECT_RAMP);
    c.vinylGain.gain.rampTo(t.vinylGain, EFFECT_RAMP);
    c.wobble.depth.value = t.wobbleDepth;
    c.crushWet.gain.rampTo(t.crushWet, EFFECT_RAMP);
    c.crushDry.gain.rampTo(t.crushDry, EFFECT_RAMP);
    c.setCrushBits(t.crushBits);
    c.noiseGain.gain.rampTo(t.noiseGain, EFFECT_RAMP);
  }

  /** Fade a track out, swap its material while silent, fade back; the transport runs on. */
  private async crossfade(gain: Gain, fadeSeconds: number, swap: () => void): Promise<void> {
    const remembered = gain.gain.value;
    rampGain(gain, 0, fadeSeconds);
    await wait(fadeSeconds * 1000 + 50);
    swap();
    rampGain(gain, remembered, fadeSeconds);
  }

  private loadModels(): void {
    if (!this.models || this.modelsLoading) return;
    this.modelsLoading = true;
    this.models.load().catch((error: unknown) => {
      console.warn("[engine] music models unavailable:", error);
    });
  }

  private tryUpgrades(pattern: Pattern): void {
    this.tryMelodyUpgrade(pattern);
    this.tryDrumUpgrade(pattern);
  }

  private tryMelodyUpgrade(pattern: Pattern): void {
    const models = this.models;
    if (pattern.simple || !models?.melodyReady()) return;
    const run = this.run;
    const chords = pattern.chords.map((chord) => chord.root);
    models
      .continueMelody(chords, pattern.sectionForm.length * 4)
      .then((notes) => {
        if (notes.length === 0 || run !== this.run) return;
        this.tracks.melody?.dispose();
        this.tracks.melody = this.noteTrack(() => this.voices.melody, notes, 4);
      })
      .catch((error: unknown) => console.warn("[engine] ML melody upgrade failed:", error));
  }

  private tryDrumUpgrade(pattern: Pattern): void {
    const models = this.models;
    if (!pattern.simple || !models?.drumsReady()) return;
    const run = this.run;
    models
      .sampleDrums(2)
      .then(async (hits) => {
        if (hits.length === 0 || run !== this.run) return;
        await this.replaceDrumSequence(hits, 0.5, 2);
      })
      .catch((error: unknown) => console.warn("[engine] ML drum upgrade failed:", error));
  }
}

function ignore(action: () => unknown): void {
  try {
    action();
  } catch {
    // Stopping what is not running, releasing what is gone: nothing to tell.
  }
}

let sampleBase = LOCAL_SAMPLE_BASE;

export function setSampleBase(base: string): void {
  sampleBase = base.trim() || LOCAL_SAMPLE_BASE;
}

export const getSampleBase = (): string => sampleBase;

export const createGeneratorEngine = (options: EngineOptions = {}): GeneratorEngine =>
  new ToneGeneratorEngine(options);
