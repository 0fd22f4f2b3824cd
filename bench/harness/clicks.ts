import { type ChildProcess, spawn } from "node:child_process";
import { performance } from "node:perf_hooks";
import { monitorReader, stopProcess } from "../../e2e/harness/sound-server";

/**
 * Clicks written by a player that we feed, and their arrival on sink monitors, on one clock
 * (performance.now() of this process), so that a click's arrival pairs with its writing.
 */

const RATE = 48_000;
const CHUNK_MS = 10;
const CHUNK_FRAMES = (RATE * CHUNK_MS) / 1000;
export const CLICK_PERIOD_MS = 400;
// A click carries its id in its length, (id + 1) ms; ids repeat every ID_COUNT clicks, so a pairing
// stays unambiguous while the latency is under ID_COUNT * CLICK_PERIOD_MS.
const ID_COUNT = 8;
const FRAMES_PER_MS = RATE / 1000;
const LEVEL = 0.8;
// Loud enough after the player's volume; the null sinks add no noise, so silence reads ~0.
const THRESHOLD = 0.2;
// A click starts only after this much quiet: a filter's ringing is no new click.
const QUIET_BEFORE_FRAMES = RATE / 10;

export interface Click {
  id: number;
  /** performance.now() when it was written or when it reached the monitor. */
  at: number;
}

export interface ClickPlayerOptions {
  sink: string;
  /** The player's `--latency-msec`: how much it keeps buffered. */
  latencyMs: number;
  /** How far ahead of the wall clock we write (a buffered player is fed ahead). */
  leadMs: number;
}

/** A `pacat` player fed at real-time pace with a click every CLICK_PERIOD_MS after 1 s of quiet. */
export class ClickPlayer {
  readonly written: Click[] = [];
  private readonly process: ChildProcess;
  private readonly timer: ReturnType<typeof setInterval>;
  private readonly start = performance.now();
  private chunks = 0;

  constructor(readonly options: ClickPlayerOptions) {
    this.process = spawn(
      "pacat",
      [
        "--playback",
        `--device=${options.sink}`,
        "--format=float32le",
        `--rate=${RATE}`,
        "--channels=2",
        "--raw",
        `--latency-msec=${options.latencyMs}`,
      ],
      { stdio: ["pipe", "ignore", "inherit"] },
    );
    this.process.stdin?.on("error", () => {});
    this.timer = setInterval(() => this.feed(), 2);
    this.feed();
  }

  get pid(): number {
    return this.process.pid ?? 0;
  }

  private feed(): void {
    const now = performance.now();
    const due = Math.floor((now - this.start + this.options.leadMs) / CHUNK_MS);
    const stdin = this.process.stdin;
    if (!stdin || stdin.destroyed) return;
    const periodChunks = CLICK_PERIOD_MS / CHUNK_MS;
    for (; this.chunks < due; this.chunks++) {
      const chunk = new Float32Array(CHUNK_FRAMES * 2);
      const n = this.chunks - 1000 / CHUNK_MS;
      if (n >= 0 && n % periodChunks === 0) {
        const id = (n / periodChunks) % ID_COUNT;
        chunk.fill(LEVEL, 0, (id + 1) * FRAMES_PER_MS * 2);
        this.written.push({ id, at: now });
      }
      stdin.write(Buffer.from(chunk.buffer));
    }
  }

  async stop(): Promise<void> {
    clearInterval(this.timer);
    this.process.stdin?.end();
    await stopProcess(this.process);
  }
}

/** Clicks as they reach a sink's monitor, read by a low-latency `parec`. */
export class ClickListener {
  readonly heard: Click[] = [];
  private readonly process: ChildProcess;
  private quiet = QUIET_BEFORE_FRAMES;
  private frame = 0;
  // The click being heard: its first and latest loud frame, and when its first one arrived.
  private click: { first: number; last: number; at: number } | null = null;

  constructor(readonly sink: string) {
    this.process = monitorReader(sink, 10);
    let rest = Buffer.alloc(0);
    this.process.stdout?.on("data", (data: Buffer) => {
      const now = performance.now();
      const all = rest.length ? Buffer.concat([rest, data]) : data;
      const usable = all.length - (all.length % 8);
      this.scan(new Float32Array(new Uint8Array(all.subarray(0, usable)).buffer), now);
      rest = Buffer.from(all.subarray(usable));
    });
  }

  /** The chunk's last frame arrived at `now`; an earlier frame, that many frames before. */
  private scan(samples: Float32Array, now: number): void {
    const frames = samples.length / 2;
    for (let i = 0; i < frames; i++, this.frame++) {
      if (Math.abs(samples[2 * i] ?? 0) > THRESHOLD) {
        if (this.click) this.click.last = this.frame;
        else if (this.quiet >= QUIET_BEFORE_FRAMES) {
          const at = now - ((frames - 1 - i) * 1000) / RATE;
          this.click = { first: this.frame, last: this.frame, at };
        }
        this.quiet = 0;
        continue;
      }
      this.quiet++;
      // A millisecond of quiet ends the click.
      if (this.click && this.frame - this.click.last >= FRAMES_PER_MS) {
        const id = Math.round((this.click.last - this.click.first + 1) / FRAMES_PER_MS) - 1;
        if (id >= 0 && id < ID_COUNT) this.heard.push({ id, at: this.click.at });
        this.click = null;
      }
    }
  }

  async stop(): Promise<void> {
    await stopProcess(this.process);
  }
}

/**
 * Each heard click's latency: from the latest written click of its id before it. Clicks written
 * before `from` are left out (a buffered player's first lead goes out at once, not on the clock).
 */
export function latencies(written: Click[], heard: Click[], from = 0): number[] {
  const out: number[] = [];
  for (const click of heard) {
    let source: Click | undefined;
    for (const w of written) if (w.id === click.id && w.at <= click.at) source = w;
    if (!source || source.at < from) continue;
    if (click.at - source.at < ID_COUNT * CLICK_PERIOD_MS) out.push(click.at - source.at);
  }
  return out;
}

export function median(values: number[]): number {
  if (values.length === 0) return Number.NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? (sorted[mid] ?? 0) : ((sorted[mid - 1] ?? 0) + (sorted[mid] ?? 0)) / 2;
}
