import {
  type ChildProcess,
  type ChildProcessByStdio,
  execFileSync,
  spawn,
} from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Readable } from "node:stream";
import { wav16 } from "./audio-file";

/**
 * The private sound server of scripts/test-env (PulseAudio, or PipeWire through pipewire-pulse)
 * as a listener sees it: tone players on its null sinks, and what reaches a sink's monitor.
 */

const RATE = 48_000;

/** A stereo 16-bit WAV of summed sines, each at `amplitude`. */
export function toneFile(
  dir: string,
  frequencies: number[],
  seconds = 90,
  amplitude = 0.25,
): string {
  const frames = RATE * seconds;
  const data = Buffer.alloc(frames * 4);
  for (let i = 0; i < frames; i++) {
    let v = 0;
    for (const f of frequencies) v += amplitude * Math.sin((2 * Math.PI * f * i) / RATE);
    const s = Math.round(Math.max(-1, Math.min(1, v)) * 32767);
    data.writeInt16LE(s, i * 4);
    data.writeInt16LE(s, i * 4 + 2);
  }
  const path = join(dir, `tone-${frequencies.join("-")}.wav`);
  writeFileSync(path, wav16(data, RATE, 2));
  return path;
}

/** `paplay` of a file on a sink: a player that keeps about two seconds buffered. */
export function playFile(sink: string, path: string): ChildProcess {
  return spawn("paplay", ["-d", sink, path], { stdio: "ignore" });
}

export function stopProcess(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    child.once("exit", () => done());
    child.kill();
  });
}

/** `parec` of a sink's monitor: interleaved stereo float32 at 48 kHz on its stdout. */
export function monitorReader(
  sink: string,
  latencyMs: number,
): ChildProcessByStdio<null, Readable, null> {
  return spawn(
    "parec",
    [
      `--device=${sink}.monitor`,
      "--format=float32le",
      `--rate=${RATE}`,
      "--channels=2",
      "--raw",
      `--latency-msec=${latencyMs}`,
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
}

/** Interleaved stereo float samples that reached `sink`'s monitor during `seconds`. */
export function recordMonitor(sink: string, seconds: number): Promise<Float32Array> {
  return new Promise((done, fail) => {
    const chunks: Buffer[] = [];
    const rec = monitorReader(sink, 20);
    rec.stdout.on("data", (chunk: Buffer) => chunks.push(chunk));
    rec.once("error", fail);
    setTimeout(() => rec.kill(), seconds * 1000);
    rec.once("exit", () => {
      const all = Buffer.concat(chunks);
      const usable = all.length - (all.length % 8);
      const copy = new Uint8Array(all.subarray(0, usable));
      done(new Float32Array(copy.buffer));
    });
  });
}

/** The amplitude of one frequency in the left channel (Goertzel over the whole recording). */
export function toneAmplitude(samples: Float32Array, frequency: number): number {
  const n = Math.floor(samples.length / 2);
  if (n === 0) return 0;
  const k = (2 * Math.PI * frequency) / RATE;
  const coeff = 2 * Math.cos(k);
  let s1 = 0;
  let s2 = 0;
  for (let i = 0; i < n; i++) {
    const s0 = (samples[i * 2] ?? 0) + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return (2 * Math.sqrt(Math.max(0, power))) / n;
}

export interface Listening {
  /** Amplitude of each frequency asked for, in order. */
  amplitudes: number[];
  seconds: number;
}

/** Records a monitor and measures the given frequencies in it. */
export async function listen(
  sink: string,
  frequencies: number[],
  seconds = 1.5,
): Promise<Listening> {
  const samples = await recordMonitor(sink, seconds);
  return {
    amplitudes: frequencies.map((f) => toneAmplitude(samples, f)),
    seconds: samples.length / 2 / RATE,
  };
}

/** Names of the sinks the daemon has now. */
export function sinkNames(): string[] {
  return execFileSync("pactl", ["list", "short", "sinks"], { encoding: "utf8" })
    .split("\n")
    .filter(Boolean)
    .map((line) => line.split("\t")[1] ?? "");
}

/** The sink a process's stream plays to, or null while it has none. */
export function sinkOf(pid: number): string | null {
  const inputs = JSON.parse(
    execFileSync("pactl", ["-f", "json", "list", "sink-inputs"], { encoding: "utf8" }),
  ) as { sink: number; properties: Record<string, string> }[];
  const input = inputs.find((i) => i.properties["application.process.id"] === String(pid));
  if (!input) return null;
  const sinks = JSON.parse(
    execFileSync("pactl", ["-f", "json", "list", "sinks"], { encoding: "utf8" }),
  ) as { index: number; name: string }[];
  return sinks.find((s) => s.index === input.sink)?.name ?? null;
}

/** Polls `test` until it holds; rejects after `timeoutMs`, naming `what` it waited for. */
export async function until(test: () => boolean, what: string, timeoutMs = 15_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!test()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Until process `pid` plays on `sink`. */
export async function untilPlaysOn(pid: number, sink: string): Promise<void> {
  await until(() => sinkOf(pid) === sink, `pid ${pid} to play on ${sink}`);
}
