import type { ReverbProfile } from "../constants/effect-settings";
import {
  REVERB_PROFILE_PARAMS,
  resolveReverbProfile,
  responseLength,
  writeReverbResponse,
} from "../constants/reverb-profiles";
import { createConvolver } from "./convolver";
import { type EffectUnit, intensityFraction } from "./unit";
import { retireProcessorNode } from "./wasm-processor";

/**
 * Convolution reverb over a response it synthesises itself from one of five profiles. Its
 * convolver is made for each response; parked, the unit drops it and unparked makes a fresh one,
 * so a parked reverb costs nothing and comes back without an old tail.
 */
export class ReverbUnit implements EffectUnit {
  readonly input: GainNode;
  readonly output: GainNode;
  readonly dry: GainNode;
  readonly wet: GainNode;
  private convolver: AudioNode | null = null;
  private parked: boolean;
  private readonly context: BaseAudioContext;
  private readonly random: () => number;
  private on = true;
  private wetLevel = 0.3;
  private current: ReverbProfile = "room";
  private installed: AudioBuffer | null = null;

  /** `parked`: built for the live chain, which links a unit in only after `unpark`. */
  constructor(
    context: BaseAudioContext,
    initialWet = 0.3,
    random: () => number = Math.random,
    parked = false,
  ) {
    this.context = context;
    this.parked = parked;
    this.random = random;
    this.input = new GainNode(context);
    this.dry = new GainNode(context);
    this.wet = new GainNode(context);
    this.output = new GainNode(context);
    this.input.connect(this.dry);
    this.dry.connect(this.output);
    this.wet.connect(this.output);
    this.setWetLevel(initialWet);
    this.setProfile("room");
  }

  get enabled(): boolean {
    return this.on;
  }

  set enabled(value: boolean) {
    this.on = value;
    this.applyGains();
  }

  get profile(): ReverbProfile {
    return this.current;
  }

  /** The response installed in the convolver. */
  get response(): AudioBuffer | null {
    return this.installed;
  }

  setIntensity(intensity: number): void {
    this.setWetLevel(intensityFraction(intensity));
  }

  /** Remembered while off; the gains follow it only while on. */
  setWetLevel(level: number): void {
    this.wetLevel = Number.isNaN(level) ? 0 : Math.min(1, Math.max(0, level));
    this.applyGains();
  }

  park(): void {
    this.parked = true;
    this.dropConvolver();
  }

  unpark(): void {
    this.parked = false;
    this.makeConvolver();
  }

  /** Synthesises only on a real change; an unknown name selects "room". */
  setProfile(name: string): void {
    const profile = resolveReverbProfile(name);
    if (profile === this.current && this.installed) return;
    this.current = profile;
    const params = REVERB_PROFILE_PARAMS[profile];
    const rate = this.context.sampleRate;
    const buffer = this.context.createBuffer(2, responseLength(params, rate), rate);
    writeReverbResponse(
      [buffer.getChannelData(0), buffer.getChannelData(1)],
      profile,
      rate,
      this.random,
    );
    this.installed = buffer;
    this.dropConvolver();
    if (!this.parked) this.makeConvolver();
  }

  private dropConvolver(): void {
    if (!this.convolver) return;
    this.input.disconnect(this.convolver);
    retireProcessorNode(this.convolver);
    this.convolver = null;
  }

  /** The convolver of the installed response, made when there is none. */
  private makeConvolver(): void {
    if (this.convolver || !this.installed) return;
    // Normalised as a ConvolverNode with `normalize` on: the standard's power normalisation
    // applies on top of the peak limit.
    this.convolver = createConvolver(this.context, this.installed);
    this.input.connect(this.convolver);
    this.convolver.connect(this.wet);
  }

  private applyGains(): void {
    this.wet.gain.value = this.on ? this.wetLevel : 0;
    this.dry.gain.value = this.on ? 1 - this.wetLevel : 1;
  }
}
