import { performance } from "node:perf_hooks";
import { monitorReader, sinkNames, stopProcess } from "../../e2e/harness/sound-server";

/** Below −60 dBFS a block counts as silence; the null sinks add no noise of their own. */
const SILENT = 0.001;

/**
 * Listens on every sink's monitor; `heardAfter(t)` resolves with performance.now() of the first
 * block louder than silence that arrives after `t`, wherever the page happens to play.
 */
export class FirstSound {
  private readonly readers = sinkNames().map((sink) => monitorReader(sink, 10));
  private readonly arrivals: number[] = [];

  constructor() {
    for (const reader of this.readers) {
      reader.stdout.on("data", (chunk: Buffer) => {
        const at = performance.now();
        for (let i = 0; i + 4 <= chunk.length; i += 4) {
          if (Math.abs(chunk.readFloatLE(i)) > SILENT) {
            this.arrivals.push(at);
            return;
          }
        }
      });
    }
  }

  async heardAfter(t: number, timeoutMs = 30_000): Promise<number> {
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      const heard = this.arrivals.find((at) => at > t);
      if (heard !== undefined) return heard;
      if (performance.now() > deadline) throw new Error("no sound reached any sink");
      await new Promise((r) => setTimeout(r, 5));
    }
  }

  async stop(): Promise<void> {
    await Promise.all(this.readers.map((reader) => stopProcess(reader)));
  }
}
