import { type ChildProcess, execFile } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { jsonLines, startBusService, stopBusService } from "./bus-service";
import { HOST_BINARY } from "./webdriver";

/** The test MPRIS player, built beside the host. */
export const TEST_MPRIS_PLAYER = join(dirname(HOST_BINARY), "test_mpris_player");

/** One method call the test player received. */
export interface MprisCall {
  method: string;
  args: unknown[];
}

export interface TrackOptions {
  title?: string;
  artist?: string;
  album?: string;
  lengthUs?: number;
  positionUs?: number;
  status?: "Playing" | "Paused" | "Stopped";
  identity?: string;
  desktopEntry?: string;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const run = promisify(execFile);

/**
 * An MPRIS player on the session bus of the test (scripts/test-env's private one) that reports
 * one track and records every method call it receives.
 */
export class TestMprisPlayer {
  private constructor(
    private readonly child: ChildProcess,
    private readonly file: string,
    readonly name: string,
  ) {}

  /** Its process id: the pid the reader learns from the bus for its name. */
  get pid(): number {
    return this.child.pid ?? 0;
  }

  static async start(name: string, track: TrackOptions, timeoutMs = 10_000) {
    const file = join(mkdtempSync(join(tmpdir(), "hushwave-mpris-")), "calls.jsonl");
    const options: [string, string | number | undefined][] = [
      ["--title", track.title],
      ["--artist", track.artist],
      ["--album", track.album],
      ["--length-us", track.lengthUs],
      ["--position-us", track.positionUs],
      ["--status", track.status],
      ["--identity", track.identity],
      ["--desktop-entry", track.desktopEntry],
    ];
    const args = ["--name", name, "--calls", file];
    for (const [flag, value] of options) if (value !== undefined) args.push(flag, String(value));
    const child = await startBusService(
      TEST_MPRIS_PLAYER,
      args,
      "the test MPRIS player",
      timeoutMs,
    );
    return new TestMprisPlayer(child, file, name);
  }

  calls(): MprisCall[] {
    return jsonLines<MprisCall>(this.file);
  }

  /** The calls of one method so far, once at least `count` of them came. */
  async waitForCalls(method: string, count = 1, timeoutMs = 10_000): Promise<MprisCall[]> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.calls().filter((call) => call.method === method);
      if (found.length >= count) return found;
      if (Date.now() > deadline) {
        throw new Error(
          `${method} came ${found.length} times; calls: ${JSON.stringify(this.calls().map((c) => c.method))}`,
        );
      }
      await sleep(100);
    }
  }

  stop(): Promise<void> {
    return stopBusService(this.child);
  }
}

/** `playerctl -p PLAYER ARGS...` on the test's session bus; its trimmed output. */
export async function playerctl(player: string, ...args: string[]): Promise<string> {
  const { stdout } = await run("playerctl", ["-p", player, ...args], { timeout: 10_000 });
  return stdout.trim();
}
