import { encodeMp3OnHost, readCoverInput, saveExportOnHost, stretchOnHost } from "../host/cover";
import { loadPresetLibrary } from "../presets";
import { COVER_PRESET_ID, stylePlan } from "./cover-plan";
import { encodeRender } from "./encode";
import { exportFileName } from "./export-name";
import { renderPlan } from "./render";
import type { CoverStyle, ExportFormat } from "./upload-types";

export interface CoverJob {
  /** The input's file name: the export is named after it. */
  name: string;
  presetId?: string;
  style?: CoverStyle;
  format?: ExportFormat;
}

export interface CoverResult {
  /** Where the host saved the export. */
  path: string | null;
  frames: number;
  sampleRate: number;
  channels: number;
}

export interface CoverRender {
  body: Uint8Array;
  rendered: AudioBuffer;
}

/** The chain of a preset in a style, then the export's encoding: what an export of the window does. */
export async function renderAndEncode(
  source: AudioBuffer,
  presetId: string,
  style: CoverStyle,
  format: ExportFormat,
): Promise<CoverRender> {
  const library = await loadPresetLibrary();
  const preset = library.presets.find((p) => p.id === presetId);
  if (!preset) throw new Error(`Unknown preset: ${presetId}`);
  const rendered = await renderPlan(source, stylePlan(preset.settings, style), {
    stretch: stretchOnHost,
  });
  const body = await encodeRender(rendered, format, (samples, rate, channels, onFraction) =>
    encodeMp3OnHost(samples, rate, channels, (message) => {
      if (message.total > 0) onFraction(message.done / message.total);
    }),
  );
  return { body, rendered };
}

/** The headless `cover` command's render: the window's own chain on the host's input file. */
export async function renderCoverFile(job: CoverJob): Promise<CoverResult> {
  const presetId = job.presetId ?? COVER_PRESET_ID;
  const style: CoverStyle = job.style === "time-stretch" ? "time-stretch" : "classic";
  const format: ExportFormat = job.format === "wav" ? "wav" : "mp3";
  // An unknown preset is refused before the input is read.
  const library = await loadPresetLibrary();
  if (!library.presets.some((p) => p.id === presetId))
    throw new Error(`Unknown preset: ${presetId}`);
  const bytes = await readCoverInput();
  const context = new AudioContext();
  let source: AudioBuffer;
  try {
    source = await context.decodeAudioData(bytes);
  } catch {
    throw new Error("Unable to decode audio file");
  } finally {
    void context.close().catch(() => {});
  }
  const { body, rendered } = await renderAndEncode(source, presetId, style, format);
  const mode = presetId === COVER_PRESET_ID ? "cover" : "quick-fx";
  const path = await saveExportOnHost(exportFileName(job.name, mode, format), body);
  return {
    path,
    frames: rendered.length,
    sampleRate: rendered.sampleRate,
    channels: rendered.numberOfChannels,
  };
}
