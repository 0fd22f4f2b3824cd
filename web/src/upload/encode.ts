import type { ExportFormat, ProgressListener } from "./upload-types";
import { encodeWav, interleavePcm16 } from "./wav";

/** The host's MP3 encoder: interleaved 16-bit samples in, the MP3 stream out. */
export type Mp3Encoder = (
  samples: Int16Array,
  sampleRate: number,
  channels: number,
  onProgress: (fraction: number) => void,
) => Promise<Uint8Array>;

function channelsOf(buffer: AudioBuffer): Float32Array[] {
  return Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
}

/** A file body of the render in the format; MP3 reports "encoding" progress as it goes. */
export async function encodeRender(
  buffer: AudioBuffer,
  format: ExportFormat,
  mp3: Mp3Encoder,
  onProgress?: ProgressListener,
): Promise<Uint8Array> {
  onProgress?.({ phase: "encoding", progress: 0 });
  let body: Uint8Array;
  if (format === "wav") {
    body = encodeWav(channelsOf(buffer), buffer.sampleRate);
  } else {
    body = await mp3(
      // Converted here, as for a WAV: half the bytes of floats cross to the host.
      interleavePcm16(channelsOf(buffer)),
      buffer.sampleRate,
      buffer.numberOfChannels,
      (fraction) => onProgress?.({ phase: "encoding", progress: fraction }),
    );
  }
  onProgress?.({ phase: "encoding", progress: 1 });
  return body;
}
