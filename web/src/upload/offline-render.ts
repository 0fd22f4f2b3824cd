import { type EffectSettings, normalize } from "../constants/effect-settings";
import { COVER_CHAIN, EFFECTS, type UnitOptions } from "../effects/registry";
import { ReverbUnit } from "../effects/reverb";
import type { EffectUnit } from "../effects/unit";
import { VinylCrackleUnit } from "../effects/vinyl-crackle";
import { CRACKLE_SAMPLE_PATH } from "../engine/audio-engine";
import { scaledLength, slowdownRate } from "./cover-plan";
import { limitPeak } from "./peak-limit";
import type { ProgressListener } from "./upload-types";

export interface OfflineRenderOptions {
  /** Where the processor modules are served; default "/worklets/". */
  workletBase?: string;
  /** The recorded crackle loop; null builds the synthetic texture. */
  crackleSamplePath?: string | null;
  onProgress?: ProgressListener;
}

/**
 * Renders `source` through the same units as the live chain on an offline context: slowdown as
 * the source's playback rate (tempo and pitch drop together), the enabled effects in the cover
 * chain's order, crackle in parallel, then the peak brought down to 0.98.
 */
export async function renderOffline(
  source: AudioBuffer,
  input: EffectSettings,
  options: OfflineRenderOptions = {},
): Promise<AudioBuffer> {
  const settings = normalize(input);
  const rate = slowdownRate(settings);
  const length = scaledLength(source.length, rate);
  const context = new OfflineAudioContext(source.numberOfChannels, length, source.sampleRate);
  const enabled = COVER_CHAIN.filter((key) => settings[key].enabled);
  const base = options.workletBase ?? "/worklets/";
  for (const key of enabled) {
    const module = (EFFECTS[key] as { module?: string }).module;
    if (module) await context.audioWorklet.addModule(base + module);
  }
  const unitOptions: UnitOptions = {
    crackleSamplePath:
      options.crackleSamplePath === undefined ? CRACKLE_SAMPLE_PATH : options.crackleSamplePath,
  };

  const player = new AudioBufferSourceNode(context, { buffer: source });
  if (rate < 1) player.playbackRate.value = rate;
  const exit = new GainNode(context, { gain: 1 });
  let previous: AudioNode = player;
  for (const key of enabled) {
    const create = EFFECTS[key].create as (c: BaseAudioContext, o: UnitOptions) => EffectUnit;
    const unit = create(context, unitOptions);
    if (unit instanceof ReverbUnit) unit.setProfile(String(settings.reverb.profile || "room"));
    unit.enabled = true;
    unit.setIntensity(settings[key].intensity);
    previous.connect(unit.input);
    previous = unit.output;
  }
  previous.connect(exit);
  if (settings.vinylCrackle.enabled) {
    const crackle = new VinylCrackleUnit(context, unitOptions.crackleSamplePath);
    await crackle.ready;
    crackle.enabled = true;
    crackle.setIntensity(settings.vinylCrackle.intensity);
    crackle.output.connect(exit);
  }
  exit.connect(context.destination);
  player.start(0);

  options.onProgress?.({ phase: "effects", progress: 0 });
  const rendered = await context.startRendering();
  const channels = Array.from({ length: rendered.numberOfChannels }, (_, c) =>
    rendered.getChannelData(c),
  );
  limitPeak(channels);
  options.onProgress?.({ phase: "effects", progress: 1 });
  return rendered;
}
