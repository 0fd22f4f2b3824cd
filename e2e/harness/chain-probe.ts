import type { EffectKey, EffectSettings } from "../../web/src/constants/effect-settings";
import type { Preset } from "../../web/src/constants/presets";
import type {
  APPLY_ORDER,
  createEffectUnits,
  LIVE_CHAIN,
  LIVE_TEXTURES,
} from "../../web/src/effects/registry";
import type { AudioEngine, WORKLET_MODULES } from "../../web/src/engine/audio-engine";

/** What the probe needs from the page: the automation hooks of the real host, or the same set. */
export interface ChainHooks {
  AudioEngine: typeof AudioEngine;
  normalize: (value: unknown) => EffectSettings;
  BUILT_IN_PRESETS: readonly Preset[];
  createEffectUnits: typeof createEffectUnits;
  APPLY_ORDER: typeof APPLY_ORDER;
  LIVE_CHAIN: typeof LIVE_CHAIN;
  LIVE_TEXTURES: typeof LIVE_TEXTURES;
  WORKLET_MODULES: typeof WORKLET_MODULES;
}

/** Every effect but the equalizer: an intensity switches it on, false off (absent: off). */
export type Patch = Partial<Record<Exclude<EffectKey, "equalizer">, number | false>>;

/** From `at` seconds on, the record is `set` (the first step, at 0, is applied before rendering). */
export interface SwitchStep {
  at: number;
  set: Patch;
}

/** A stretch of the switched render compared with a render of `set` from the start, or silence. */
export interface Window {
  from: number;
  to: number;
  against: Patch | "silence";
}

export type ProbeRequest =
  | {
      kind: "presets";
      ids: string[];
      seconds: number;
      seed: number;
      /** Switched-off units left out of the always-connected chain the engine is compared with. */
      leftOut: string[];
    }
  | {
      kind: "switches";
      seconds: number;
      source: "tones" | "burst";
      steps: SwitchStep[];
      /** Times at which the settled graph is read. */
      checks: number[];
      /** Times of switches whose first steps are measured. */
      clicks: number[];
      windows: Window[];
    }
  | { kind: "counts"; records: Record<string, Patch> };

export interface PresetComparison {
  id: string;
  /** Largest sample difference from the always-connected chain without the left-out units. */
  peak: number;
  /** Largest sample difference from the always-connected chain, and the engine's level. */
  connected: number;
  rms: number;
}

export interface GraphCheck {
  at: number;
  expected: string[];
  path: string[];
  problems: string[];
}

export interface SwitchResult {
  graph: GraphCheck[];
  /** Largest sample-to-sample step just after a switch, and the largest in the steady sound around. */
  clicks: { at: number; step: number; steady: number }[];
  windows: { from: number; to: number; peak: number; level: number }[];
}

export interface NodeCount {
  /** Nodes the destination pulls each quantum plus processors that run unpulled. */
  processing: number;
  /** Of those, how many belong to each unit. */
  units: Record<string, number>;
  /** Processors alive, the output tap included. */
  worklets: number;
}

export type CountResult = Record<string, { before: NodeCount; after: NodeCount }>;

/**
 * Page-side: runs one request against the engine in OfflineAudioContexts. Self-contained, so it
 * can be sent as source text to any page that has `window.__hushwave` (see ChainHooks).
 */
export async function chainProbe(
  request: ProbeRequest,
): Promise<PresetComparison[] | SwitchResult | CountResult> {
  const hooks = (window as unknown as { __hushwave: ChainHooks }).__hushwave;
  const RATE = 48000;
  const SEED = 20240611;
  const TONES = [110, 440, 1500, 5000, 12000];

  const prng = (seed: number) => {
    // Its own copy: this function runs in the page, alone.
    let s = seed >>> 0;
    return () => {
      s = (s + 0x6d2b79f5) | 0;
      let t = Math.imul(s ^ (s >>> 15), 1 | s);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  };
  const nativeRandom = Math.random;

  // Every render draws the same random numbers: the reverb responses and the crackle on this
  // thread (seeded until the request ends, as a switch may synthesise a response), the dropout's
  // draws in the context's worklet scope.
  const context = async (seconds: number, seed: number) => {
    const made = new OfflineAudioContext(2, Math.round(seconds * RATE), RATE);
    const code = `Math.random = (${prng.toString()})(${seed});`;
    const url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    await made.audioWorklet.addModule(url);
    URL.revokeObjectURL(url);
    Math.random = prng(seed);
    return made;
  };

  // One reverb profile throughout: changing it installs a new response, which would hide a tail.
  const record = (patch: Patch) => {
    const entries: Record<string, unknown> = { reverb: { profile: "hall" } };
    for (const [key, value] of Object.entries(patch)) {
      entries[key] =
        value === false
          ? { enabled: false, profile: "hall" }
          : { enabled: true, intensity: value, profile: "hall" };
    }
    return hooks.normalize(entries);
  };

  const source = (made: BaseAudioContext, kind: "tones" | "burst" | "program", seconds: number) => {
    const buffer = made.createBuffer(2, Math.round(seconds * RATE), RATE);
    const noise = prng(7);
    for (let c = 0; c < 2; c++) {
      const data = buffer.getChannelData(c);
      for (let i = 0; i < data.length; i++) {
        const t = i / RATE;
        const w = 2 * Math.PI * t;
        if (kind === "program") {
          // Tones across the band and a little noise, different on each side.
          let x = 0.03 * (2 * noise() - 1);
          TONES.forEach((hz, k) => {
            x += (0.25 / (k + 1)) * Math.sin(w * hz * (1 + 0.01 * c) + c);
          });
          data[i] = x;
        } else if (kind === "tones" || t < 0.3) {
          data[i] = 0.3 * Math.sin(w * (97 + 4 * c)) + 0.2 * Math.sin(w * 233 + c);
        }
      }
    }
    const node = new AudioBufferSourceNode(made, { buffer });
    node.start();
    return node;
  };

  const left = async (made: OfflineAudioContext) => (await made.startRendering()).getChannelData(0);

  /** The engine with `settings` applied before rendering, playing `kind`. */
  const engineOn = async (
    made: OfflineAudioContext,
    settings: EffectSettings,
    kind: "tones" | "burst" | "program",
  ) => {
    const engine = new hooks.AudioEngine({ createContext: () => made, crackleSamplePath: null });
    await engine.init();
    const program = source(made, kind, made.length / RATE);
    engine.connectNode(program);
    engine.setEffects(settings);
    engine.setSourceActive(true);
    return { engine, program };
  };

  /**
   * The chain built by hand as the engine built it before units left the path: every unit in
   * chain order, switched off ones too unless left out, the crackle beside, dry and processed
   * gains, volume, analyser, tap and monitor.
   */
  const handBuilt = async (
    made: OfflineAudioContext,
    settings: EffectSettings,
    leftOut: readonly string[],
  ) => {
    for (const name of hooks.WORKLET_MODULES)
      await made.audioWorklet.addModule(`/worklets/${name}`);
    const units = hooks.createEffectUnits(made, { crackleSamplePath: null });
    for (const key of hooks.APPLY_ORDER) {
      units[key].enabled = settings[key].enabled;
      if (key === "reverb") units.reverb.setProfile(String(settings.reverb.profile ?? "room"));
      units[key].setIntensity(settings[key].intensity);
    }
    const anyOn = [...hooks.APPLY_ORDER, "equalizer" as const].some((k) => settings[k].enabled);
    const dry = new GainNode(made, { gain: anyOn ? 0 : 1 });
    const processed = new GainNode(made, { gain: anyOn ? 1 : 0 });
    const texture = new GainNode(made, { gain: 1 });
    const output = new GainNode(made);
    const program = source(made, "program", made.length / RATE);
    program.connect(dry);
    let last: AudioNode = program;
    const kept = (key: string) => settings[key as EffectKey].enabled || !leftOut.includes(key);
    for (const key of hooks.LIVE_CHAIN) {
      if (!kept(key)) continue;
      last.connect(units[key].input);
      last = units[key].output;
    }
    last.connect(processed);
    for (const key of hooks.LIVE_TEXTURES) {
      if (kept(key)) units[key].output.connect(texture);
    }
    texture.connect(processed);
    dry.connect(output);
    processed.connect(output);
    const tap = new AudioWorkletNode(made, "output-tap-processor", { outputChannelCount: [2] });
    output.connect(new AnalyserNode(made, { fftSize: 256 })).connect(tap);
    tap.connect(new GainNode(made)).connect(made.destination);
    return units;
  };

  const peakDiff = (a: Float32Array, b: Float32Array | null, from = 0, to = a.length) => {
    let peak = 0;
    for (let i = from; i < to; i++)
      peak = Math.max(peak, Math.abs((a[i] as number) - (b?.[i] ?? 0)));
    return peak;
  };
  const rms = (x: Float32Array, from = 0, to = x.length) => {
    let sum = 0;
    for (let i = from; i < to; i++) sum += (x[i] as number) ** 2;
    return Math.sqrt(sum / Math.max(1, to - from));
  };
  const frame = (seconds: number) => Math.round(seconds * RATE);

  // Web Audio cannot list a node's links or say whether a processor still runs: record both.
  const track = () => {
    const edges = new Map<AudioNode, Set<AudioNode | AudioParam>>();
    const processors = new Map<AudioNode, string>();
    const retired = new Set<AudioNode>();
    const proto = AudioNode.prototype;
    const { connect, disconnect } = proto;
    proto.connect = function (this: AudioNode, target: AudioNode | AudioParam, ...rest: number[]) {
      if (!edges.has(this)) edges.set(this, new Set());
      edges.get(this)?.add(target);
      return (connect as (...args: unknown[]) => AudioNode).call(this, target, ...rest);
    } as typeof connect;
    proto.disconnect = function (this: AudioNode, ...args: unknown[]) {
      const target = args[0];
      if (target === undefined || typeof target === "number") edges.delete(this);
      else edges.get(this)?.delete(target as AudioNode);
      return (disconnect as (...a: unknown[]) => void).apply(this, args);
    } as typeof disconnect;
    const owners = new Map<MessagePort, AudioNode>();
    const { postMessage } = MessagePort.prototype;
    MessagePort.prototype.postMessage = function (this: MessagePort, ...args: unknown[]) {
      const node = owners.get(this);
      if (node && (args[0] as { type?: string } | null)?.type === "retire") retired.add(node);
      return (postMessage as (...a: unknown[]) => void).apply(this, args);
    } as typeof postMessage;
    const Native = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Native {
      constructor(made: BaseAudioContext, name: string, options?: AudioWorkletNodeOptions) {
        super(made, name, options);
        processors.set(this, name);
        // Held, so the port keeps one wrapper: WebKit may otherwise hand out a new one.
        owners.set(this.port, this);
      }
    };
    const paramOwners = new Map<AudioParam, AudioNode>();
    const own = (node: AudioNode) => {
      const named = ["gain", "frequency", "detune", "Q", "delayTime", "offset", "playbackRate"];
      for (const name of named) {
        const param = (node as unknown as Record<string, unknown>)[name];
        if (param instanceof AudioParam) paramOwners.set(param, node);
      }
      if (node instanceof Native)
        for (const param of node.parameters.values()) paramOwners.set(param, node);
    };
    return {
      edges,
      processors,
      restore() {
        proto.connect = connect;
        proto.disconnect = disconnect;
        MessagePort.prototype.postMessage = postMessage;
        window.AudioWorkletNode = Native;
      },
      into(node: AudioNode) {
        return [...edges].filter(([, to]) => to.has(node)).map(([from]) => from);
      },
      out(node: AudioNode) {
        return [...(edges.get(node) ?? [])].filter(
          (to): to is AudioNode => to instanceof AudioNode,
        );
      },
      /** What the destination pulls, through nodes and parameters, and every live processor. */
      processing(destination: AudioNode) {
        for (const [from, to] of edges) {
          own(from);
          for (const target of to) if (target instanceof AudioNode) own(target);
        }
        const pulled = new Set<AudioNode>();
        const queue = [destination];
        while (queue.length > 0) {
          const node = queue.pop() as AudioNode;
          for (const [from, to] of edges) {
            if (pulled.has(from)) continue;
            const feeds = [...to].some(
              (target) =>
                target === node ||
                (target instanceof AudioParam && paramOwners.get(target) === node),
            );
            if (!feeds) continue;
            pulled.add(from);
            queue.push(from);
          }
        }
        for (const node of processors.keys()) if (!retired.has(node)) pulled.add(node);
        return pulled;
      },
      live(name: string) {
        return [...processors].filter(([node, n]) => n === name && !retired.has(node)).length;
      },
    };
  };
  type Tracker = ReturnType<typeof track>;

  // Own fields only: a parked worklet unit's getters would make the node being looked for.
  const unitNodes = (unit: object) => {
    const nodes = new Set<AudioNode>();
    for (const value of Object.values(unit)) {
      for (const item of Array.isArray(value) ? value : [value]) {
        if (item instanceof AudioNode) nodes.add(item);
      }
    }
    return nodes;
  };
  /** A unit's input and output: its own fields of those names, else its one node. */
  const ends = (unit: object) => {
    const [only] = unitNodes(unit);
    const field = (name: string) => {
      const value = Object.hasOwn(unit, name) ? (unit as Record<string, unknown>)[name] : null;
      return value instanceof AudioNode ? value : only;
    };
    return { input: field("input"), output: field("output") };
  };

  const count = (tracker: Tracker, made: BaseAudioContext, units: Record<string, object>) => {
    const processing = tracker.processing(made.destination);
    const perUnit: Record<string, number> = {};
    for (const [key, unit] of Object.entries(units)) {
      const mine = [...unitNodes(unit)].filter((node) => processing.has(node)).length;
      if (mine > 0) perUnit[key] = mine;
    }
    const worklets = [...processing].filter((node) => tracker.processors.has(node)).length;
    return { processing: processing.size, units: perUnit, worklets };
  };

  /** Walks the processed path from the chain's entry and lists what is wrong with it. */
  const readPath = (
    tracker: Tracker,
    engine: InstanceType<ChainHooks["AudioEngine"]>,
    program: AudioNode,
  ) => {
    const units = engine.units as NonNullable<typeof engine.units>;
    const volume = engine.output as GainNode;
    const problems: string[] = [];
    const feeders = tracker.into(volume);
    const programTargets = tracker.out(program);
    const dry = programTargets.find((node) => feeders.includes(node));
    const entry = programTargets.find((node) => node !== dry);
    const processed = feeders.find((node) => node !== dry);
    const enabled = hooks.LIVE_CHAIN.filter((key) => units[key].enabled);
    if (!entry || !processed)
      return { path: [], problems: ["no processed path"], expected: enabled };
    const owner = new Map<AudioNode, (typeof enabled)[number]>();
    for (const key of hooks.LIVE_CHAIN)
      for (const node of unitNodes(units[key])) owner.set(node, key);
    const path: string[] = [];
    let at: AudioNode = entry;
    for (let hops = 0; hops <= hooks.LIVE_CHAIN.length; hops++) {
      const links = tracker.out(at);
      const link = links[0];
      if (links.length !== 1 || !link) {
        problems.push(`${path.at(-1) ?? "entry"} feeds ${links.length} links`);
        break;
      }
      if ((link as GainNode).gain.value !== 1)
        problems.push(`a link at ${(link as GainNode).gain.value}`);
      const [next, ...more] = tracker.out(link);
      if (!next || more.length > 0) problems.push("a link with other than one target");
      if (next === processed) break;
      const key = next ? owner.get(next) : undefined;
      if (!key || ends(units[key]).input !== next) {
        problems.push("a link into something that is no unit's input");
        break;
      }
      path.push(key);
      at = ends(units[key]).output as AudioNode;
    }
    for (const key of enabled) {
      const { input, output } = ends(units[key]);
      const fed = input ? tracker.into(input).length : 0;
      const feeds = output ? tracker.out(output).length : 0;
      if (fed !== 1) problems.push(`${key} fed ${fed} times`);
      if (feeds !== 1) problems.push(`${key} feeds ${feeds} nodes`);
    }
    for (const key of hooks.LIVE_CHAIN) {
      if (units[key].enabled) continue;
      const unit = units[key] as object;
      const linked = [...unitNodes(unit)].some(
        (node) =>
          tracker.into(node).some((from) => !unitNodes(unit).has(from)) ||
          tracker.out(node).some((to) => !unitNodes(unit).has(to)),
      );
      if (linked) problems.push(`${key} is off but linked`);
    }
    for (const name of new Set(tracker.processors.values())) {
      const live = tracker.live(name);
      const inPath = path.filter((key) =>
        [...unitNodes(units[key as (typeof enabled)[number]])].some(
          (node) => tracker.processors.get(node) === name,
        ),
      ).length;
      const wanted = name === "output-tap-processor" ? 1 : inPath;
      if (live !== wanted) problems.push(`${live} live ${name}, ${wanted} wanted`);
    }
    for (const key of hooks.LIVE_TEXTURES) {
      const joined = tracker.out(units[key].output).length;
      if (joined !== (units[key].enabled ? 1 : 0)) problems.push(`${key} joined ${joined} times`);
    }
    const textures = tracker.into(processed).length - 1;
    const wantedTextures = hooks.LIVE_TEXTURES.some((key) => units[key].enabled) ? 1 : 0;
    if (textures !== wantedTextures) problems.push(`${textures} texture links into the exit`);
    return { path, problems, expected: enabled };
  };

  const answer = async (): Promise<PresetComparison[] | SwitchResult | CountResult> => {
    if (request.kind === "presets") {
      const results: PresetComparison[] = [];
      for (const preset of hooks.BUILT_IN_PRESETS.filter((p) => request.ids.includes(p.id))) {
        const renders: Float32Array[] = [];
        for (const leftOut of [null, request.leftOut, []]) {
          const made = await context(request.seconds, request.seed);
          if (leftOut) await handBuilt(made, preset.settings, leftOut);
          else await engineOn(made, hooks.normalize(preset.settings), "program");
          renders.push(await left(made));
        }
        const [engine, explained, connected] = renders as [
          Float32Array,
          Float32Array,
          Float32Array,
        ];
        results.push({
          id: preset.id,
          peak: peakDiff(engine, explained),
          connected: peakDiff(engine, connected),
          rms: rms(engine),
        });
      }
      return results;
    }

    if (request.kind === "counts") {
      const results: CountResult = {};
      for (const [name, patch] of Object.entries(request.records)) {
        const settings = record(patch);
        const figures: NodeCount[] = [];
        for (const before of [true, false]) {
          const tracker = track();
          try {
            const made = await context(0.1, SEED);
            const units = before
              ? await handBuilt(made, settings, [])
              : (await engineOn(made, settings, "program")).engine.units;
            figures.push(count(tracker, made, units as unknown as Record<string, object>));
          } finally {
            tracker.restore();
          }
        }
        results[name] = { before: figures[0] as NodeCount, after: figures[1] as NodeCount };
      }
      return results;
    }

    const tracker = track();
    try {
      const made = await context(request.seconds, SEED);
      const [first, ...later] = request.steps;
      const { engine, program } = await engineOn(made, record(first?.set ?? {}), request.source);
      const graph: GraphCheck[] = [];
      // The engine settles on its own clock: poll for the graph, do not guess how long it takes.
      const settled = async (at: number) => {
        const deadline = performance.now() + 2000;
        let read = readPath(tracker, engine, program);
        while (
          (read.problems.length > 0 || read.path.join() !== read.expected.join()) &&
          performance.now() < deadline
        ) {
          await new Promise((resolve) => setTimeout(resolve, 20));
          read = readPath(tracker, engine, program);
        }
        graph.push({ at, expected: read.expected, path: read.path, problems: read.problems });
      };
      const events = [
        ...later.map((step) => ({
          at: step.at,
          run: async () => engine.setEffects(record(step.set)),
        })),
        ...request.checks.map((at) => ({ at, run: () => settled(at) })),
      ].sort((a, b) => a.at - b.at);
      const byTime = new Map<number, (() => Promise<unknown>)[]>();
      for (const event of events)
        byTime.set(event.at, [...(byTime.get(event.at) ?? []), event.run]);
      // A unit switched on may make a processor node, whose processor the worklet's thread
      // builds by a task of its own. A module added afterwards is evaluated after that task, so
      // once it is in, the processor is too: otherwise WebKit may render on before the task runs,
      // with the new node silent meanwhile.
      // Each its own address, so that no engine can answer from a module it already has.
      const barrier = () => URL.createObjectURL(new Blob([""], { type: "text/javascript" }));
      for (const [at, runs] of byTime) {
        made.suspend(at).then(async () => {
          for (const run of runs) await run();
          const module = barrier();
          await made.audioWorklet.addModule(module);
          URL.revokeObjectURL(module);
          await made.resume();
        });
      }
      const out = await left(made);
      const clicks = request.clicks.map((at) => {
        const step = (from: number, to: number) => {
          let peak = 0;
          for (let i = Math.max(1, frame(from)); i < frame(to); i++) {
            peak = Math.max(peak, Math.abs((out[i] as number) - (out[i - 1] as number)));
          }
          return peak;
        };
        return {
          at,
          step: step(at, at + 0.07),
          steady: Math.max(step(at - 0.05, at), step(at + 0.09, at + 0.14)),
        };
      });
      const windows: SwitchResult["windows"] = [];
      for (const window of request.windows) {
        let reference: Float32Array | null = null;
        if (window.against !== "silence") {
          const still = await context(request.seconds, SEED);
          await engineOn(still, record(window.against), request.source);
          reference = await left(still);
        }
        const [from, to] = [frame(window.from), frame(window.to)];
        windows.push({
          from: window.from,
          to: window.to,
          peak: peakDiff(out, reference, from, to),
          level: rms(out, from, to),
        });
      }
      await settled(request.seconds);
      return { graph, clicks, windows };
    } finally {
      tracker.restore();
    }
  };
  try {
    return await answer();
  } finally {
    Math.random = nativeRandom;
  }
}
