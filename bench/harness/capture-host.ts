import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sinkNames, until } from "../../e2e/harness/sound-server";
import { Driver, type HostSession } from "../../e2e/harness/webdriver";

/**
 * The real host driven into capture through its automation hooks: a benchmark measures, it need
 * not act as a user. Its native output is scripts/test-env's third null sink, so the processed
 * sound never mixes with the dry one.
 */

export const NATIVE_OUT = "fake_native_out";
export const SPEAKERS = "fake_speakers";

export interface CaptureState {
  systemCaptureActive: boolean;
  systemCaptureBuffering: boolean;
  systemCaptureBufferLatencyMs: number | null;
  systemCaptureUnderruns: number;
  systemCaptureDroppedFrames: number;
  nativePlaybackActive: boolean;
  nativePlaybackBufferedFrames: number;
  nativePlaybackUnderruns: number;
  nativePlaybackDroppedFrames: number;
  nativePlaybackError: string | null;
  error: string | null;
}

export const tapSink = () => sinkNames().find((name) => name.startsWith("hushwave_tap_")) ?? null;

export class CaptureHost {
  private constructor(
    private readonly driver: Driver,
    readonly host: HostSession,
  ) {}

  static async launch(): Promise<CaptureHost> {
    if (!sinkNames().includes(NATIVE_OUT))
      throw new Error(`no ${NATIVE_OUT} sink: run under scripts/test-env`);
    const driver = await Driver.start({
      dataHome: mkdtempSync(join(tmpdir(), "hushwave-bench-capture-")),
    });
    const app = new CaptureHost(driver, await driver.launch([]));
    await app.useOutput(NATIVE_OUT);
    // Every effect off: the chain passes the sound through.
    await app.host.run(`
      const player = window.__hushwave.player;
      const settings = JSON.parse(JSON.stringify(player.getState().effectSettings));
      for (const entry of Object.values(settings)) entry.enabled = false;
      player.setEffects(settings);`);
    return app;
  }

  state(): Promise<CaptureState> {
    return this.host.run<CaptureState>("return window.__hushwave.player.getState();");
  }

  /** The native output device; one at another rate than the context's makes capture fall back. */
  async useOutput(sink: string): Promise<void> {
    await this.host.run(`await window.__hushwave.player.setNativeOutputDevice("pulse:${sink}");`);
  }

  /**
   * Captures `pid`'s sound until the jitter buffer has started and, unless `native` is false (a
   * fallback to the web view's output is expected), native playback runs.
   */
  async start(pid: number, native = true): Promise<void> {
    await this.host.run(`await window.__hushwave.player.startSystemCapture("pid:${pid}");`);
    const state = await this.state();
    if (state.error || !state.systemCaptureActive) throw new Error(`capture: ${state.error}`);
    if (native !== state.nativePlaybackActive)
      throw new Error(`native playback: ${state.nativePlaybackError ?? "running"}`);
    await this.host.waitFor("return !window.__hushwave.player.getState().systemCaptureBuffering;");
  }

  async stop(): Promise<void> {
    await this.host.run("await window.__hushwave.player.stopSystemCapture();");
    await until(() => tapSink() === null, "the tap to go");
  }

  async close(): Promise<void> {
    await this.host.close();
    await this.driver.stop();
  }
}
