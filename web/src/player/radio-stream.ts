import { UNABLE_TO_CONNECT } from "./player-state";
import type { PlayerStore } from "./player-store";

/** The media element as the player uses it (an HTMLAudioElement in the app). */
export interface PlayerMediaElement extends EventTarget {
  src: string;
  crossOrigin: string | null;
  volume: number;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
}

export const RETRY_ATTEMPTS = 3;
export const RETRY_BASE_DELAY_MS = 1000;

export interface RadioStreamDeps {
  element: PlayerMediaElement;
  /** A second element a station change may move to, while the last station fades out. */
  spare?: PlayerMediaElement | null;
  engine: { setSourceActive(active: boolean): void };
  store: PlayerStore;
  /** The page's own address: what a cleared `src` resolves to. */
  pageUrl(): string;
}

/** The stream on the media element: starting it, the bounded retry, and the element's events. */
export function createRadioStream({
  element: first,
  spare,
  engine,
  store,
  pageUrl,
}: RadioStreamDeps) {
  // The element whose events are the stream's; the other one may still be fading out.
  let element = first;
  let retryCount = 0;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  // One start attempt fails once, whether the element's "error", the refused play(), or both say so.
  let attempt = 0;
  let failedAttempt = -1;

  function cancelRetry(): void {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  }

  function start(): void {
    const thisAttempt = ++attempt;
    // The refusal is the failure report itself: it enters the retry.
    element.play().catch(() => attemptFailed(thisAttempt));
  }

  function attemptFailed(which: number): void {
    if (which !== attempt || failedAttempt === which) return;
    failedAttempt = which;
    retryStep();
  }

  function retryStep(): void {
    if (retryTimer !== null) return;
    if (retryCount < RETRY_ATTEMPTS) {
      retryCount += 1;
      store.patch({ status: "loading" });
      retryTimer = setTimeout(
        () => {
          retryTimer = null;
          element.load();
          start();
        },
        RETRY_BASE_DELAY_MS * 2 ** (retryCount - 1),
      );
      return;
    }
    store.patch({ status: "error", error: UNABLE_TO_CONNECT });
  }

  function isClearedSource(): boolean {
    const src = element.src;
    return !src || src === pageUrl();
  }

  const handlers: Record<string, () => void> = {
    playing: () => {
      retryCount = 0;
      engine.setSourceActive(true);
      store.patch({ status: "playing", error: null });
    },
    pause: () => {
      engine.setSourceActive(false);
      if (store.getState().status === "playing") store.patch({ status: "paused" });
    },
    waiting: () => {
      engine.setSourceActive(false);
      store.patch({ status: "loading" });
    },
    error: () => {
      if (isClearedSource()) return;
      engine.setSourceActive(false);
      attemptFailed(attempt);
    },
  };
  for (const target of spare ? [first, spare] : [first]) {
    for (const [type, handle] of Object.entries(handlers)) {
      target.addEventListener(type, () => {
        if (target === element) handle();
      });
    }
  }

  return {
    start,
    cancelRetry,

    /** The element that plays the stream now. */
    get element(): PlayerMediaElement {
      return element;
    },

    /** Moves the stream to the other element and hands back the one it leaves, still playing. */
    switchElement(): PlayerMediaElement | null {
      if (!spare) return null;
      const left = element;
      element = element === first ? spare : first;
      return left;
    },

    /** Before a new station: nothing pending, a fresh count, the old stream paused unless it fades out. */
    reset(pauseOld = true): void {
      cancelRetry();
      retryCount = 0;
      if (pauseOld) element.pause();
    },

    /** Anonymous CORS mode lets the stream pass through the audio graph. */
    load(address: string, volume: number): void {
      element.crossOrigin = "anonymous";
      element.src = address;
      element.volume = volume;
    },

    pause(): void {
      element.pause();
      cancelRetry();
    },

    clear(): void {
      element.pause();
      element.removeAttribute("src");
      element.load();
      engine.setSourceActive(false);
    },
  };
}

export type RadioStream = ReturnType<typeof createRadioStream>;
