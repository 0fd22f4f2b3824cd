import { type InstrumentId, SAMPLED_INSTRUMENTS } from "../instruments";
import { drumKitPaths, instrumentPaths } from "../sample-library";
import {
  bassPreset,
  CHORD_FALLBACK_ENVELOPE,
  type Envelope,
  MELODY_FALLBACK_ENVELOPE,
} from "./bass-presets";
import type { SampleLoader } from "./sample-loader";
import { LANE_NOTES } from "./timing";
import { Tone } from "./tone";
import { INSTRUMENT_GIVE_UP_MS, KIT_GIVE_UP_MS, withDeadline } from "./voice-choice";

type Instrument =
  | InstanceType<typeof Tone.Sampler>
  | InstanceType<typeof Tone.PolySynth>
  | InstanceType<typeof Tone.MonoSynth>;

/** Something that plays notes into one of the engine's inputs. */
export interface Voice {
  /** What it is made of, for logs and tests. */
  readonly kind: "sampled" | "synth" | "silent";
  play(note: string, duration: string | number, time: number, velocity: number): void;
  connect(node: InstanceType<typeof Tone.Gain> | InstanceType<typeof Tone.Filter>): void;
  dispose(): void;
}

function voiceOf(kind: Voice["kind"], instrument: Instrument): Voice {
  return {
    kind,
    play(note, duration, time, velocity) {
      try {
        instrument.triggerAttackRelease(note, duration, time, velocity);
      } catch {
        // A note that cannot sound (no buffer, a released voice) is skipped.
      }
    },
    connect(node) {
      instrument.connect(node);
    },
    dispose() {
      try {
        instrument.dispose();
      } catch {
        // Released already.
      }
    },
  };
}

const polySynth = (envelope: Envelope): Voice =>
  voiceOf(
    "synth",
    new Tone.PolySynth(Tone.Synth, { oscillator: { type: "sine" }, envelope: { ...envelope } }),
  );

export const melodyFallback = (): Voice => polySynth(MELODY_FALLBACK_ENVELOPE);
export const chordFallback = (): Voice => polySynth(CHORD_FALLBACK_ENVELOPE);

export function bassSynth(toneId: string): Voice {
  const preset = bassPreset(toneId);
  const synth = new Tone.MonoSynth({
    oscillator: { type: preset.oscillator } as never,
    envelope: { ...preset.envelope },
    filter: { type: "lowpass", frequency: preset.filterHz, Q: preset.q, rolloff: -24 },
    ...(preset.filterEnvelope ? { filterEnvelope: { ...preset.filterEnvelope } } : {}),
    portamento: preset.portamento ?? 0,
  });
  return voiceOf("synth", synth);
}

/** Every recording of an instrument, or a rejection after the give-up time or on any failure. */
export async function sampledInstrument(loader: SampleLoader, id: InstrumentId): Promise<Voice> {
  const instrument = SAMPLED_INSTRUMENTS[id];
  const entries = instrumentPaths(id).map(({ note, path }) => ({ key: note, path }));
  const loaded = await withDeadline(loader.loadAll(entries), INSTRUMENT_GIVE_UP_MS, id);
  const urls: Record<string, AudioBuffer> = {};
  for (const { key, buffer } of loaded) urls[key] = buffer;
  const sampler = new Tone.Sampler({
    urls,
    attack: instrument.attack,
    release: instrument.release,
  });
  return voiceOf("sampled", sampler);
}

/** The sampled instrument when it loads in time, else the synthesiser. */
export async function sampledOr(
  loader: SampleLoader | null,
  id: InstrumentId,
  fallback: () => Voice,
): Promise<Voice> {
  if (!loader) return fallback();
  try {
    return await sampledInstrument(loader, id);
  } catch (error) {
    console.warn(`[engine] ${id} samples unavailable, using the synthesiser:`, error);
    return fallback();
  }
}

/** A kit's three one-shots on the lane notes; silence when it does not load in time. */
export async function drumKit(loader: SampleLoader, kitId: string): Promise<Voice> {
  const paths = drumKitPaths(kitId);
  try {
    const loaded = await withDeadline(
      loader.loadAll([
        { key: LANE_NOTES.kick, path: paths.kick },
        { key: LANE_NOTES.snare, path: paths.snare },
        { key: LANE_NOTES.hat, path: paths.hat },
      ]),
      KIT_GIVE_UP_MS,
      `kit ${kitId}`,
    );
    const urls: Record<string, AudioBuffer> = {};
    for (const { key, buffer } of loaded) urls[key] = buffer;
    return voiceOf("sampled", new Tone.Sampler({ urls }));
  } catch (error) {
    console.warn(`[engine] drum kit ${kitId} unavailable, drums stay silent:`, error);
    return silentKit();
  }
}

export const silentKit = (): Voice =>
  voiceOf("silent", new Tone.Sampler({ volume: Number.NEGATIVE_INFINITY }));
