import type { GeneratorEngine } from "../../../src/generator/engine/engine-types";
import type { Pattern } from "../../../src/generator/pattern-types";
import {
  DEFAULT_MIXER_LEVELS,
  DEFAULT_SOUND_PARAMS,
  type MixerLevels,
  type SoundParams,
} from "../../../src/generator/sound-params";

export type EngineCall = { op: string; args: unknown[] };

/** An engine that records every call and can be told to fail its start or regenerate. */
export function fakeEngine(fail: { start?: boolean; regenerate?: boolean } = {}) {
  const calls: EngineCall[] = [];
  const ambient = new Map<string, number>();
  let effects: SoundParams = { ...DEFAULT_SOUND_PARAMS };
  let levels: MixerLevels = { ...DEFAULT_MIXER_LEVELS };
  const patterns: Pattern[] = [];
  const record = (op: string, ...args: unknown[]) => calls.push({ op, args });
  const context = {
    state: "running",
    createGain: () => ({ kind: "unconnected gain" }),
  } as unknown as AudioContext;
  const engine: GeneratorEngine = {
    async start(pattern) {
      record("start", pattern);
      if (fail.start) throw new Error("no audio device");
      patterns.push(pattern);
    },
    stop() {
      record("stop");
      ambient.clear();
    },
    async regenerate(pattern) {
      record("regenerate", pattern);
      if (fail.regenerate) throw new Error("regenerate refused");
      patterns.push(pattern);
    },
    async softRegenerate(pattern, fade) {
      record("softRegenerate", pattern, fade);
      patterns.push(pattern);
    },
    setEffects(params) {
      record("setEffects", params);
      effects = { ...effects, ...params };
    },
    getEffects: () => ({ ...effects }),
    setMixerLevels(next) {
      record("setMixerLevels", next);
      levels = { ...levels, ...next };
    },
    getMixerLevels: () => ({ ...levels }),
    setTapeSaturation: (amount) => record("setTapeSaturation", amount),
    setMasterEQ: (low, mid, high) => record("setMasterEQ", low, mid, high),
    replaceMelodySequence: async (...args) => void record("replaceMelodySequence", ...args),
    replaceChordSequence: async (...args) => void record("replaceChordSequence", ...args),
    replaceBassSequence: async (...args) => void record("replaceBassSequence", ...args),
    replaceDrumSequence: async (...args) => void record("replaceDrumSequence", ...args),
    replaceDrumKit: async (...args) => void record("replaceDrumKit", ...args),
    async toggleAmbient(id) {
      record("toggleAmbient", id);
      if (ambient.has(id)) {
        ambient.delete(id);
        return false;
      }
      ambient.set(id, 0);
      return true;
    },
    isAmbientActive: (id) => ambient.has(id),
    setAmbientVolume(id, db) {
      record("setAmbientVolume", id, db);
      if (ambient.has(id)) ambient.set(id, db);
    },
    getAudioContext: () => context,
    connectOutput: (node) => record("connectOutput", node),
    getInstrumentInfo: () => ({
      palette: "Piano",
      melody: "piano",
      chords: "piano",
      bass: "bass-electric",
      drums: "unknown",
    }),
    dispose: () => record("dispose"),
  };
  const ops = (name: string) => calls.filter((c) => c.op === name);
  return { engine, calls, ops, ambient, patterns, context, lastPattern: () => patterns.at(-1) };
}

export const engineModule = (engine: GeneratorEngine) => async () => ({
  createGeneratorEngine: () => engine,
  setSampleBase: () => {},
});
