import type { PlayerStore } from "./player-store";
import type { PlayerMediaElement } from "./radio-stream";

/** The "Fade between stations" setting. */
export interface CrossfadeConfig {
  enabled: boolean;
  durationMs: number;
}

export const DEFAULT_CROSSFADE: CrossfadeConfig = { enabled: false, durationMs: 3000 };

/** The old station is released only once its fade has surely reached silence. */
export const RELEASE_MARGIN_MS = 100;

/** What the engine offers for two stations at once; an engine without it never crossfades. */
export interface CrossfadeEngine {
  attachElement?(element: HTMLMediaElement): boolean;
  setElementLevel?(element: HTMLMediaElement, level: number): void;
  crossfadeElements?(from: HTMLMediaElement, to: HTMLMediaElement, durationMs: number): boolean;
}

/** The stream as the crossfade moves it between the two elements. */
export interface CrossfadeStream {
  readonly element: PlayerMediaElement;
  switchElement(): PlayerMediaElement | null;
}

export interface StationCrossfadeDeps {
  engine: CrossfadeEngine;
  store: PlayerStore;
  spare: PlayerMediaElement | null;
  config(): Promise<CrossfadeConfig>;
}

export function normalizeCrossfade(value: unknown): CrossfadeConfig {
  const record = (typeof value === "object" && value !== null ? value : {}) as Record<
    string,
    unknown
  >;
  const ms = record.durationMs;
  return {
    enabled: record.enabled === true,
    durationMs:
      typeof ms === "number" && Number.isFinite(ms) && ms > 0 ? ms : DEFAULT_CROSSFADE.durationMs,
  };
}

const asNode = (element: PlayerMediaElement) => element as unknown as HTMLMediaElement;

/** Silences an element for good; its events no longer count once it is not the stream's. */
function release(element: PlayerMediaElement): void {
  element.pause();
  element.removeAttribute("src");
  element.load();
}

interface Outgoing {
  element: PlayerMediaElement;
  incoming: PlayerMediaElement;
  onPlaying: () => void;
  timer: ReturnType<typeof setTimeout> | null;
}

/**
 * A station change with the switch on: the old station plays on while the new one connects on
 * the other element, then one fades out as the other fades in.
 */
export function createStationCrossfade(deps: StationCrossfadeDeps) {
  const { engine, store, spare } = deps;
  let attached = false;
  let outgoing: Outgoing | null = null;

  function finishOutgoing(): void {
    const leaving = outgoing;
    if (!leaving) return;
    outgoing = null;
    leaving.incoming.removeEventListener("playing", leaving.onPlaying);
    if (leaving.timer !== null) clearTimeout(leaving.timer);
    release(leaving.element);
  }

  // A new station that fails for good leaves nothing to fade into.
  store.subscribe((state) => {
    if (outgoing && state.status === "error") cancel(null);
  });

  /** Ends a fade at once: the old station stops and the current one is at its full level. */
  function cancel(current: PlayerMediaElement | null): void {
    const incoming = outgoing?.incoming ?? current;
    finishOutgoing();
    if (incoming) engine.setElementLevel?.(asNode(incoming), 1);
  }

  return {
    /** After the engine is built: the spare element joins the chain, once. */
    prepare(): void {
      if (attached || !spare || !engine.attachElement) return;
      attached = engine.attachElement(asNode(spare));
    },

    /** The fade's length for a change now, or null for a plain change. */
    async fadeLength(): Promise<number | null> {
      if (!spare || !engine.crossfadeElements) return null;
      const config = normalizeCrossfade(await deps.config().catch(() => DEFAULT_CROSSFADE));
      if (!config.enabled || !attached) return null;
      return store.getState().status === "playing" ? config.durationMs : null;
    },

    /**
     * Moves the stream to the other element; the one it leaves plays on until the new station
     * plays, then fades out over `durationMs` and is released.
     */
    handOver(stream: CrossfadeStream, durationMs: number): void {
      // A station still fading out from the change before goes at once: it holds the element.
      finishOutgoing();
      const left = stream.switchElement();
      if (!left) return;
      const incoming = stream.element;
      engine.setElementLevel?.(asNode(incoming), 0);
      const leaving: Outgoing = {
        element: left,
        incoming,
        timer: null,
        onPlaying: () => {
          incoming.removeEventListener("playing", leaving.onPlaying);
          if (!engine.crossfadeElements?.(asNode(left), asNode(incoming), durationMs)) {
            cancel(incoming);
            return;
          }
          leaving.timer = setTimeout(() => {
            leaving.timer = null;
            if (outgoing === leaving) finishOutgoing();
          }, durationMs + RELEASE_MARGIN_MS);
        },
      };
      incoming.addEventListener("playing", leaving.onPlaying);
      outgoing = leaving;
    },

    cancel,

    /** Whether an old station is still sounding or waiting to fade out. */
    get fading(): boolean {
      return outgoing !== null;
    },
  };
}

export type StationCrossfade = ReturnType<typeof createStationCrossfade>;
