import { type AmbientSound, localAmbiencePath } from "./ambient-catalog";
import type { AmbientState } from "./ambient-state";

/** The part of HTMLAudioElement a layer uses. */
export interface LayerElement {
  loop: boolean;
  volume: number;
  src: string;
  readonly error: { code: number; message: string } | null;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
  addEventListener(type: "error", listener: () => void): void;
}

export interface AmbientControllerDeps {
  createElement(): LayerElement;
  /** A playable address for a local file (a `blob:` one in the app); may reject. */
  localUrl(path: string): Promise<string>;
  releaseUrl(url: string): void;
}

interface Layer {
  element: LayerElement;
  /** Set while the element plays a local file through an address that must be released. */
  localUrl: string | null;
  onLocal: boolean;
}

const clampVolume = (value: number) => Math.min(1, Math.max(0, value));

/**
 * Plays the enabled layers of a mix, each on its own looping element at level × master. A
 * layer's remote file that fails falls back to the local one, when the app carries it.
 */
export function createAmbientController(deps: AmbientControllerDeps) {
  let baseUrl = "";
  const sounds = new Map<string, AmbientSound>();
  let master = 0.5;
  const layers = new Map<string, Layer>();
  const failed = new Set<string>();
  const failureListeners = new Set<(failed: ReadonlySet<string>) => void>();

  function setFailed(id: string, isFailed: boolean): void {
    if (failed.has(id) === isFailed) return;
    if (isFailed) failed.add(id);
    else failed.delete(id);
    for (const listener of [...failureListeners]) listener(new Set(failed));
  }

  function stop(id: string): void {
    const layer = layers.get(id);
    if (!layer) return;
    layers.delete(id);
    layer.element.pause();
    layer.element.removeAttribute("src");
    layer.element.load();
    if (layer.localUrl) deps.releaseUrl(layer.localUrl);
  }

  function play(id: string, layer: Layer): void {
    layer.element.play().then(
      () => {
        if (layers.get(id) !== layer) return;
        console.info(`[Ambient] Now playing "${id}"`);
        setFailed(id, false);
      },
      (error: unknown) => console.warn(`[Ambient] play() rejected for "${id}":`, error),
    );
  }

  async function playLocal(id: string, layer: Layer, path: string): Promise<void> {
    layer.onLocal = true;
    try {
      const url = await deps.localUrl(path);
      if (layers.get(id) !== layer) {
        deps.releaseUrl(url);
        return;
      }
      layer.localUrl = url;
      layer.element.src = url;
      play(id, layer);
    } catch (error) {
      console.error(`[Ambient] Audio error for "${id}": code=load, message=${String(error)}`);
      if (layers.get(id) === layer) setFailed(id, true);
    }
  }

  function start(id: string, volume: number): void {
    const sound = sounds.get(id);
    const local = localAmbiencePath(id);
    if (!sound || (!baseUrl && !local)) {
      console.warn(
        `[Ambient] Cannot start layer "${id}": sound=${Boolean(sound)}, baseUrl="${baseUrl}"`,
      );
      setFailed(id, true);
      return;
    }
    const element = deps.createElement();
    element.loop = true;
    element.volume = clampVolume(volume * master);
    const layer: Layer = { element, localUrl: null, onLocal: false };
    layers.set(id, layer);
    element.addEventListener("error", () => {
      if (layers.get(id) !== layer) return;
      const error = element.error;
      console.error(
        `[Ambient] Audio error for "${id}": code=${error?.code ?? "unknown"}, message=${error?.message ?? ""}`,
      );
      if (!layer.onLocal && local) {
        console.info(`[Ambient] Falling back to the local file for "${id}"`);
        void playLocal(id, layer, local);
      } else {
        setFailed(id, true);
      }
    });
    if (baseUrl) {
      const address = `${baseUrl}/${sound.fileName}`;
      console.info(`[Ambient] Starting layer "${id}" from ${address}`);
      element.src = address;
      play(id, layer);
    } else if (local) {
      console.info(`[Ambient] Starting layer "${id}" from ${local}`);
      void playLocal(id, layer, local);
    }
  }

  return {
    setCatalog(url: string, list: readonly AmbientSound[]): void {
      baseUrl = url.replace(/\/+$/, "");
      sounds.clear();
      for (const sound of list) sounds.set(sound.id, sound);
    },

    applyState(state: AmbientState): void {
      master = state.masterVolume;
      const enabled = state.layers.filter((layer) => layer.enabled);
      const wanted = new Set(enabled.map((layer) => layer.id));
      for (const id of [...layers.keys()]) if (!wanted.has(id)) stop(id);
      for (const { id, volume } of enabled) {
        const playing = layers.get(id);
        if (playing) playing.element.volume = clampVolume(volume * master);
        else start(id, volume);
      }
    },

    /** Ids of layers whose sound could not be played at all. */
    failedIds(): ReadonlySet<string> {
      return new Set(failed);
    },

    onFailuresChanged(listener: (failed: ReadonlySet<string>) => void): () => void {
      failureListeners.add(listener);
      return () => failureListeners.delete(listener);
    },

    /** Ids of the layers it holds now (playing, loading or failed), in start order. */
    activeIds(): string[] {
      return [...layers.keys()];
    },
  };
}

export type AmbientController = ReturnType<typeof createAmbientController>;
