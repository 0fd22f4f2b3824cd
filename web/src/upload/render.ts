import type { EffectSettings } from "../constants/effect-settings";
import { type CoverPlan, coverPlan } from "./cover-plan";
import { type OfflineRenderOptions, renderOffline } from "./offline-render";
import type { CoverStyle, ProgressListener, UploadMode } from "./upload-types";
import { interleave } from "./wav";

/** The pitch-preserving time-stretch (the host's): interleaved stereo in and out. */
export type Stretch = (
  stereo: Float32Array,
  sampleRate: number,
  tempo: number,
  onFraction?: (fraction: number) => void,
) => Promise<Float32Array>;

export interface RenderRequest {
  source: AudioBuffer;
  /** Quick FX's settings (already `allOff` when power is off); cover mode uses the preset's. */
  settings: EffectSettings;
  mode: UploadMode;
  style: CoverStyle;
  onProgress?: ProgressListener;
}

export interface RenderDeps extends Omit<OfflineRenderOptions, "onProgress"> {
  stretch: Stretch;
}

/** Stereo of `source` (a mono source feeds both sides) stretched, as a new stereo buffer. */
async function stretched(
  source: AudioBuffer,
  tempo: number,
  stretch: Stretch,
  onFraction?: (fraction: number) => void,
): Promise<AudioBuffer> {
  const left = source.getChannelData(0);
  const right = source.numberOfChannels > 1 ? source.getChannelData(1) : left;
  const output = await stretch(interleave([left, right]), source.sampleRate, tempo, onFraction);
  const frames = output.length / 2;
  const buffer = new AudioBuffer({
    numberOfChannels: 2,
    length: Math.max(1, frames),
    sampleRate: source.sampleRate,
  });
  const l = buffer.getChannelData(0);
  const r = buffer.getChannelData(1);
  for (let i = 0; i < frames; i++) {
    l[i] = output[2 * i] ?? 0;
    r[i] = output[2 * i + 1] ?? 0;
  }
  return buffer;
}

export async function renderUpload(request: RenderRequest, deps: RenderDeps): Promise<AudioBuffer> {
  const { onProgress } = request;
  const options: OfflineRenderOptions = { ...deps };
  if (onProgress) options.onProgress = onProgress;
  if (request.mode !== "cover") return renderOffline(request.source, request.settings, options);
  return renderPlan(request.source, coverPlan(request.style), deps, onProgress);
}

/** Renders a plan: its time-stretch first when it has one, then the offline chain. */
export async function renderPlan(
  input: AudioBuffer,
  plan: CoverPlan,
  deps: RenderDeps,
  onProgress?: ProgressListener,
): Promise<AudioBuffer> {
  const options: OfflineRenderOptions = { ...deps };
  if (onProgress) options.onProgress = onProgress;
  let source = input;
  if (plan.stretchTempo !== null) {
    onProgress?.({ phase: "effects", progress: 0 });
    source = await stretched(source, plan.stretchTempo, deps.stretch, (progress) =>
      onProgress?.({ phase: "effects", progress }),
    );
  }
  return renderOffline(source, plan.settings, options);
}
