import { type EffectSettings, normalize } from "../constants/effect-settings";
import {
  APPLY_ORDER,
  createEffectUnits,
  EFFECT_MODULES,
  type EffectUnits,
} from "../effects/registry";
import { averageBands } from "./bands";
import { LiveChain } from "./live-chain";
import { SourceMixer } from "./source-mixer";

/** Registered one after the other, in this order. */
export const WORKLET_MODULES: readonly string[] = [...EFFECT_MODULES, "output-tap-processor.js"];

export const CRACKLE_SAMPLE_PATH = "/sounds/vinyl-crackle.mp3";

const CROSSFADE_CURVE_POINTS = 64;

/** Gains for a fade from one source to another whose powers sum to one at every point. */
export function equalPowerCurves(points: number): { fadeOut: Float32Array; fadeIn: Float32Array } {
  const fadeOut = new Float32Array(points);
  const fadeIn = new Float32Array(points);
  for (let i = 0; i < points; i++) {
    const angle = (i / (points - 1)) * (Math.PI / 2);
    fadeOut[i] = Math.cos(angle);
    fadeIn[i] = Math.sin(angle);
  }
  // Exact ends: the old station is silent at the end, the new one at its full level.
  fadeOut[points - 1] = 0;
  fadeIn[points - 1] = 1;
  return { fadeOut, fadeIn };
}

export type TapHandler = (samples: Float32Array) => void;

export type EngineUnits = EffectUnits;

export interface EngineGains {
  dryBypass: number;
  processed: number;
  texture: number;
  output: number;
  monitor: number;
}

export interface AudioEngineOptions<C extends BaseAudioContext> {
  /** Where the processor modules are served; default "/worklets/". */
  workletBase?: string;
  /** Default: an AudioContext with default options (the output device's rate). */
  createContext?: () => C;
  /** Default "/sounds/vinyl-crackle.mp3"; null builds the synthetic texture at once. */
  crackleSamplePath?: string | null;
}

interface Graph<C extends BaseAudioContext> {
  context: C;
  element: HTMLMediaElement | null;
  /** Where every media element's fader meets, as the one radio source. */
  radioBus: GainNode | null;
  /** Each media element's own level, for fading one station into the next. */
  faders: Map<HTMLMediaElement, GainNode>;
  sources: SourceMixer;
  units: EngineUnits;
  chain: LiveChain;
  dryBypassGain: GainNode;
  processedGain: GainNode;
  textureGain: GainNode;
  outputGain: GainNode;
  analyser: AnalyserNode;
  outputTapNode: AudioWorkletNode;
  monitorGain: GainNode;
}

const isAudioContext = (context: BaseAudioContext): context is AudioContext =>
  typeof AudioContext === "function" && context instanceof AudioContext;

async function closeQuietly(context: BaseAudioContext): Promise<void> {
  if (!isAudioContext(context) || context.state === "closed") return;
  try {
    await context.close();
  } catch {
    // Already closing: nothing left to release.
  }
}

/**
 * The live context's rate. Captured sound arrives at 48 kHz and nothing resamples it on the way,
 * while WebKitGTK would otherwise run every context at 44.1 kHz whatever the output device does.
 */
export const ENGINE_SAMPLE_RATE = 48_000;

/**
 * The player's one audio graph: program sources → dry bypass or the enabled effect units (+ the
 * crackle texture) → volume → analyser → output tap → monitor → speakers, and ambience straight to
 * the speakers beside all of it. A unit switched off leaves the path, so it costs nothing; a live
 * switch fades around the reconnection (live-chain.ts).
 */
export class AudioEngine<C extends BaseAudioContext = AudioContext> {
  private readonly workletBase: string;
  private readonly makeContext: () => C;
  private readonly crackleSamplePath: string | null;
  private graph: Graph<C> | null = null;
  private pending: Promise<void> | null = null;
  private generation = 0;
  private tapHandler: TapHandler | null = null;

  constructor(options: AudioEngineOptions<C> = {}) {
    const base = options.workletBase ?? "/worklets/";
    this.workletBase = base.endsWith("/") ? base : `${base}/`;
    this.makeContext =
      options.createContext ??
      (() => new AudioContext({ sampleRate: ENGINE_SAMPLE_RATE }) as unknown as C);
    this.crackleSamplePath =
      options.crackleSamplePath === undefined ? CRACKLE_SAMPLE_PATH : options.crackleSamplePath;
  }

  get initialized(): boolean {
    return this.graph !== null;
  }

  get context(): C | null {
    return this.graph?.context ?? null;
  }

  /** The volume stage. */
  get output(): GainNode | null {
    return this.graph?.outputGain ?? null;
  }

  /** Where radio, capture, generator and ambience connect; none before `init`. */
  get sources(): SourceMixer | null {
    return this.graph?.sources ?? null;
  }

  get units(): Readonly<EngineUnits> | null {
    return this.graph?.units ?? null;
  }

  get gains(): EngineGains | null {
    const graph = this.graph;
    if (!graph) return null;
    return {
      dryBypass: graph.dryBypassGain.gain.value,
      processed: graph.processedGain.gain.value,
      texture: graph.textureGain.gain.value,
      output: graph.outputGain.gain.value,
      monitor: graph.monitorGain.gain.value,
    };
  }

  /**
   * Builds the graph once. Calls made while a build runs share it, so the element is never
   * attached twice. Without an element (offline renders) only added sources feed the graph.
   */
  init(element: HTMLMediaElement | null = null): Promise<void> {
    if (this.graph) return Promise.resolve();
    if (!this.pending) {
      const pending = this.build(element).finally(() => {
        if (this.pending === pending) this.pending = null;
      });
      this.pending = pending;
    }
    return this.pending;
  }

  private async build(element: HTMLMediaElement | null): Promise<void> {
    const generation = this.generation;
    const context = this.makeContext();
    try {
      // Modules first: a failure here leaves the element unattached, so it keeps playing by itself.
      for (const module of WORKLET_MODULES) {
        await context.audioWorklet.addModule(this.workletBase + module);
      }
      if (generation !== this.generation) {
        await closeQuietly(context);
        return;
      }
      this.graph = this.assemble(context, element);
    } catch (error) {
      // A failed build releases its context so a later init starts clean.
      await closeQuietly(context);
      throw error;
    }
    this.switchEverythingOff();
  }

  private assemble(context: C, element: HTMLMediaElement | null): Graph<C> {
    let source: MediaElementAudioSourceNode | null = null;
    if (element) {
      if (!isAudioContext(context)) {
        throw new Error("An audio element needs a realtime AudioContext");
      }
      source = context.createMediaElementSource(element);
    }
    const units = createEffectUnits(context, {
      crackleSamplePath: this.crackleSamplePath,
      parked: true,
    });
    const dryBypassGain = new GainNode(context, { gain: 1 });
    const processedGain = new GainNode(context, { gain: 0 });
    const textureGain = new GainNode(context, { gain: 0 });
    const chainInput = new GainNode(context, { gain: 1 });
    const radioBus = source ? new GainNode(context, { gain: 1 }) : null;
    const graph: Graph<C> = {
      context,
      element,
      radioBus,
      faders: new Map(),
      // Ambience does not pass the effects, the volume or the monitor, as if played on its own.
      sources: new SourceMixer<AudioNode>({
        program: [dryBypassGain, chainInput],
        beside: [context.destination],
      }),
      units,
      chain: new LiveChain(context, units, {
        entry: chainInput,
        exit: processedGain,
        textures: textureGain,
      }),
      dryBypassGain,
      processedGain,
      textureGain,
      outputGain: new GainNode(context, { gain: 1 }),
      analyser: new AnalyserNode(context, { fftSize: 256, smoothingTimeConstant: 0.8 }),
      outputTapNode: new AudioWorkletNode(context, "output-tap-processor", {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [2],
      }),
      monitorGain: new GainNode(context, { gain: 1 }),
    };
    graph.outputTapNode.port.onmessage = (event: MessageEvent) => this.onTapMessage(event.data);

    if (source && element && radioBus) {
      this.addFader(graph, element, source, radioBus);
      graph.sources.attach("radio", radioBus, { owned: true });
    }
    const stages: [AudioNode, AudioNode][] = [
      [graph.dryBypassGain, graph.outputGain],
      [graph.processedGain, graph.outputGain],
      [graph.outputGain, graph.analyser],
      [graph.analyser, graph.outputTapNode],
      [graph.outputTapNode, graph.monitorGain],
      [graph.monitorGain, context.destination],
    ];
    for (const [from, to] of stages) from.connect(to);
    return graph;
  }

  private addFader(
    graph: Graph<C>,
    element: HTMLMediaElement,
    source: AudioNode,
    bus: GainNode,
  ): void {
    const fader = new GainNode(graph.context, { gain: 1 });
    source.connect(fader).connect(bus);
    graph.faders.set(element, fader);
  }

  /**
   * Plays a further media element through the same chain as the first, for a station fading in
   * while the last one fades out. False when the graph has no radio path to join.
   */
  attachElement(element: HTMLMediaElement): boolean {
    const graph = this.graph;
    if (!graph?.radioBus || !isAudioContext(graph.context)) return false;
    if (graph.faders.has(element)) return true;
    this.addFader(graph, element, graph.context.createMediaElementSource(element), graph.radioBus);
    return true;
  }

  /** Sets an element's own level at once, ending any fade of it. */
  setElementLevel(element: HTMLMediaElement, level: number): void {
    const fader = this.graph?.faders.get(element);
    if (!fader) return;
    fader.gain.cancelScheduledValues(0);
    fader.gain.value = level;
  }

  /**
   * Fades `from` out while `to` fades in over `durationMs`, on equal-power curves: two unrelated
   * streams keep the loudness of one all through the overlap. False when either is not attached.
   */
  crossfadeElements(from: HTMLMediaElement, to: HTMLMediaElement, durationMs: number): boolean {
    const graph = this.graph;
    const out = graph?.faders.get(from);
    const into = graph?.faders.get(to);
    if (!graph || !out || !into) return false;
    const { fadeOut, fadeIn } = equalPowerCurves(CROSSFADE_CURVE_POINTS);
    // A station still fading in when the next one comes fades out from where it stands.
    const standing = out.gain.value;
    for (let i = 0; i < fadeOut.length; i++) fadeOut[i] = (fadeOut[i] ?? 0) * standing;
    const start = graph.context.currentTime;
    const seconds = Math.max(0.01, durationMs / 1000);
    try {
      for (const [fader, curve] of [
        [out, fadeOut],
        [into, fadeIn],
      ] as const) {
        fader.gain.cancelScheduledValues(0);
        fader.gain.setValueCurveAtTime(curve, start, seconds);
      }
    } catch (error) {
      console.error("[player] crossfade could not be scheduled:", error);
      return false;
    }
    return true;
  }

  private switchEverythingOff(): void {
    const graph = this.graph;
    if (!graph) return;
    for (const key of APPLY_ORDER) graph.units[key].enabled = false;
    graph.chain.update();
    this.setBypassMode(true);
    this.setSourceActive(false);
    this.setMonitorPlaybackEnabled(true);
    this.setProcessedOutputTap(null);
  }

  /** Replaces the additional source with a source node of the stream (generated music). */
  connectStream(stream: MediaStream): void {
    const graph = this.graph;
    if (!graph) return;
    if (!isAudioContext(graph.context))
      throw new Error("A media stream needs a realtime AudioContext");
    this.disconnectStream();
    graph.sources.attach("generator", graph.context.createMediaStreamSource(stream), {
      owned: true,
    });
  }

  /** Replaces the additional source with the caller's node (captured system audio). */
  connectNode(node: AudioNode): void {
    const graph = this.graph;
    if (!graph) return;
    this.disconnectStream();
    graph.sources.attach("capture", node, { owned: false });
  }

  /** Forgets the additional source (either kind); the media-element source stays connected. */
  disconnectStream(): void {
    const sources = this.graph?.sources;
    if (!sources) return;
    for (const handle of [...sources.sources("capture"), ...sources.sources("generator")]) {
      handle.detach();
    }
  }

  setEffects(settings: EffectSettings): void {
    const graph = this.graph;
    if (!graph) return;
    const record = normalize(settings);
    for (const key of APPLY_ORDER) {
      const entry = record[key];
      const unit = graph.units[key];
      unit.enabled = entry.enabled;
      if (key === "reverb") graph.units.reverb.setProfile(String(record.reverb.profile ?? "room"));
      unit.setIntensity(entry.intensity);
    }
    graph.chain.update();
    // Every entry counts, the equalizer too, although this graph renders no equalizer.
    const anyOn = [...APPLY_ORDER, "equalizer" as const].some((key) => record[key].enabled);
    this.setBypassMode(!anyOn);
  }

  setBypassMode(bypass: boolean): void {
    const graph = this.graph;
    if (!graph) return;
    graph.dryBypassGain.gain.value = bypass ? 1 : 0;
    graph.processedGain.gain.value = bypass ? 0 : 1;
  }

  /** The crackle gate: the texture sounds only while the source produces sound. */
  setSourceActive(active: boolean): void {
    if (this.graph) this.graph.textureGain.gain.value = active ? 1 : 0;
  }

  setVolume(volume: number): void {
    if (!this.graph) return;
    this.graph.outputGain.gain.value = Number.isNaN(volume) ? 0 : Math.min(1, Math.max(0, volume));
  }

  setMonitorPlaybackEnabled(enabled: boolean): void {
    if (this.graph) this.graph.monitorGain.gain.value = enabled ? 1 : 0;
  }

  setProcessedOutputTap(handler: TapHandler | null): void {
    this.tapHandler = handler;
    const port = this.graph?.outputTapNode.port;
    if (!port) return;
    port.postMessage({ type: "set-enabled", enabled: handler !== null });
    if (!handler) port.postMessage({ type: "reset" });
  }

  private onTapMessage(data: unknown): void {
    const handler = this.tapHandler;
    if (!handler || typeof data !== "object" || data === null) return;
    const message = data as { type?: unknown; samples?: unknown };
    if (message.type === "samples" && message.samples instanceof Float32Array) {
      handler(message.samples);
    }
  }

  getFrequencyBands(count = 16): number[] {
    const analyser = this.graph?.analyser;
    if (!analyser) return averageBands(new Uint8Array(0), count);
    const bins = new Uint8Array(analyser.frequencyBinCount);
    analyser.getByteFrequencyData(bins);
    return averageBands(bins, count);
  }

  async resume(): Promise<void> {
    const context = this.graph?.context;
    if (context && isAudioContext(context) && context.state === "suspended") {
      await context.resume();
    }
  }

  destroy(): void {
    // A build still registering modules notices the new generation and gives its context up.
    this.generation++;
    this.pending = null;
    const graph = this.graph;
    if (!graph) return;
    graph.sources.detachAll();
    graph.chain.destroy();
    for (const unit of Object.values(graph.units)) {
      if ("destroy" in unit) unit.destroy();
    }
    graph.outputTapNode.port.onmessage = null;
    void closeQuietly(graph.context);
    this.graph = null;
    this.tapHandler = null;
  }
}
