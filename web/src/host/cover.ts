import { getHost } from "./index";
import type { Host } from "./types";
import { HOST_ROUTES } from "./webkit-host";

/** A message of the host on a cover job's progress channel. */
export interface CoverJobProgress {
  stage: "encoding" | "stretching";
  done: number;
  total: number;
}

let lastJob = 0;
const nextJob = (): string => `cover-${Date.now()}-${++lastJob}`;

const bodyOf = (samples: Float32Array | Int16Array): Uint8Array =>
  new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);

/**
 * Runs one cover job on a host route with its progress on a channel. Progress is a convenience:
 * a host that cannot report it still does the job.
 */
async function runJob(
  host: Host,
  route: (job: string) => string,
  body: Uint8Array,
  onProgress?: (progress: CoverJobProgress) => void,
): Promise<ArrayBuffer> {
  const job = nextJob();
  const channel = host.createChannel<CoverJobProgress>((message) => onProgress?.(message));
  try {
    if (onProgress) {
      await host.invoke("watch_cover_job", { channel, job }).catch((error: unknown) => {
        console.error("[cover] progress of a job unavailable:", error);
      });
    }
    return await host.postBytes(route(job), body);
  } finally {
    channel.close();
  }
}

/** MP3 (192 kbit/s, LAME) of interleaved 16-bit samples with `channels` channels. */
export async function encodeMp3OnHost(
  samples: Int16Array,
  sampleRate: number,
  channels: number,
  onProgress?: (progress: CoverJobProgress) => void,
  host: Host = getHost(),
): Promise<Uint8Array> {
  const route = (job: string) =>
    `cover/mp3?rate=${sampleRate}&channels=${channels}&job=${encodeURIComponent(job)}`;
  return new Uint8Array(await runJob(host, route, bodyOf(samples), onProgress));
}

/** Pitch-preserving time-stretch of interleaved stereo float samples; stereo comes back. */
export async function stretchOnHost(
  stereo: Float32Array,
  sampleRate: number,
  tempo: number,
  onFraction?: (fraction: number) => void,
  host: Host = getHost(),
): Promise<Float32Array> {
  const onProgress =
    onFraction &&
    ((message: CoverJobProgress) => {
      if (message.total > 0) onFraction(message.done / message.total);
    });
  const route = (job: string) =>
    `cover/stretch?rate=${sampleRate}&tempo=${tempo}&job=${encodeURIComponent(job)}`;
  const answer = await runJob(host, route, bodyOf(stereo), onProgress);
  if (answer.byteLength % 8 !== 0) throw new Error("The time-stretch answered a partial frame");
  return new Float32Array(answer);
}

/**
 * Hands an export to the host, which asks where to save it (or uses its export folder when
 * headless). The path it went to, or null when the user cancelled.
 */
export async function saveExportOnHost(
  fileName: string,
  bytes: Uint8Array,
  host: Host = getHost(),
): Promise<string | null> {
  const answer = await host.postBytes(`cover/save?name=${encodeURIComponent(fileName)}`, bytes);
  const text = new TextDecoder().decode(answer).trim();
  if (text === "" || text === "null") return null;
  if (text.startsWith('"')) return JSON.parse(text) as string;
  return text;
}

/** The file the headless `cover` command was given, as the host serves it. */
export async function readCoverInput(
  fetchFile: (url: string) => Promise<Response> = (url) => fetch(url),
): Promise<ArrayBuffer> {
  const response = await fetchFile(`${HOST_ROUTES}cover/input`);
  if (!response.ok) throw new Error((await response.text()) || "Unable to read the input file");
  return response.arrayBuffer();
}
