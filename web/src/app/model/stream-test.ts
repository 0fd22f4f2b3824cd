import { STREAM_FAILED, STREAM_TIMED_OUT, STREAM_WORKS } from "./custom-stream";

export const STREAM_TEST_TIMEOUT_MS = 8000;
export const STREAM_TEST_PAUSE_AFTER_MS = 2000;
export const STREAM_TEST_VOLUME = 0.3;

/** The test element as the stream test uses it (an HTMLAudioElement in the app). */
export interface TestElement extends EventTarget {
  src: string;
  volume: number;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
}

export type StreamTestResult = { ok: true; message: string } | { ok: false; message: string };

/**
 * Plays an address on its own element, outside the effect chain, and reports the first of
 * "playing", "error" or the time-out. Only the first outcome counts.
 */
export function createStreamTester(createElement: () => TestElement) {
  let element: TestElement | null = null;
  let timeout: ReturnType<typeof setTimeout> | null = null;
  let pauseTimer: ReturnType<typeof setTimeout> | null = null;
  let generation = 0;

  function release(): void {
    generation++;
    if (timeout !== null) clearTimeout(timeout);
    if (pauseTimer !== null) clearTimeout(pauseTimer);
    timeout = pauseTimer = null;
    const el = element;
    element = null;
    if (!el) return;
    el.pause();
    el.removeAttribute("src");
    el.load();
  }

  function start(address: string, onResult: (result: StreamTestResult) => void): void {
    release();
    const mine = ++generation;
    const el = createElement();
    element = el;
    let settled = false;
    const settle = (result: StreamTestResult) => {
      if (settled || mine !== generation) return;
      settled = true;
      if (timeout !== null) clearTimeout(timeout);
      timeout = null;
      onResult(result);
    };
    el.addEventListener("playing", () => {
      if (settled || mine !== generation) return;
      settle({ ok: true, message: STREAM_WORKS });
      pauseTimer = setTimeout(() => {
        pauseTimer = null;
        if (mine === generation) el.pause();
      }, STREAM_TEST_PAUSE_AFTER_MS);
    });
    el.addEventListener("error", () => {
      if (settled || mine !== generation) return;
      settle({ ok: false, message: STREAM_FAILED });
      release();
    });
    timeout = setTimeout(() => {
      if (settled || mine !== generation) return;
      settle({ ok: false, message: STREAM_TIMED_OUT });
      release();
    }, STREAM_TEST_TIMEOUT_MS);
    el.volume = STREAM_TEST_VOLUME;
    el.src = address;
    // A refused start is reported by the element's "error" event or by the time-out.
    el.play().catch(() => {});
  }

  return { start, release };
}
