import { signal } from "@preact/signals";
import { type AmbientCatalog, builtInAmbientCatalog } from "../../init-shared/ambient-catalog";
import {
  type AmbientState,
  normalizeAmbientState,
  setLayerVolume,
  setMasterVolume,
  toggleSound,
} from "../../init-shared/ambient-state";
import type { Message } from "../../init-shared/message-types";
import { logFailure } from "../../log/log-failure";

export interface AmbientDeps {
  catalog: {
    read(): Promise<AmbientCatalog>;
    watch(callback: (catalog: AmbientCatalog) => void): () => void;
  };
  state: { read(): Promise<AmbientState>; write(state: AmbientState): Promise<void> };
  failures: {
    get(): ReadonlySet<string>;
    subscribe(listener: (failed: ReadonlySet<string>) => void): () => void;
  };
  dispatch(message: Message): Promise<unknown>;
}

/** The BG view's mix: every change is stored whole and sent to the Ambient controller. */
export function createAmbientMix(deps: AmbientDeps) {
  const catalog = signal<AmbientCatalog>(builtInAmbientCatalog());
  const state = signal<AmbientState>(normalizeAmbientState(null));
  const failed = signal<ReadonlySet<string>>(deps.failures.get());
  const disposers: (() => void)[] = [];

  function send(): Promise<unknown> {
    const { baseUrl, sounds } = catalog.value;
    return deps
      .dispatch({ type: "SET_AMBIENT", state: state.value, baseUrl, sounds })
      .catch(logFailure("[Ambient]", "sending SET_AMBIENT"));
  }

  async function change(next: AmbientState): Promise<void> {
    if (next === state.value) return;
    state.value = next;
    await deps.state.write(next).catch(logFailure("[Ambient]", "storing the mix"));
    await send();
  }

  return {
    catalog,
    state,
    failed,

    /** Loads the catalog and the stored mix; a stored mix with layers on starts playing. */
    async open(): Promise<void> {
      disposers.push(
        deps.catalog.watch((next) => {
          catalog.value = next;
        }),
        deps.failures.subscribe((next) => {
          failed.value = next;
        }),
      );
      catalog.value = await deps.catalog
        .read()
        .catch(logFailure("[Ambient]", "reading the catalog", catalog.value));
      state.value = await deps.state
        .read()
        .catch(logFailure("[Ambient]", "reading the mix", state.value));
      if (state.value.layers.some((layer) => layer.enabled)) await send();
    },

    close(): void {
      for (const dispose of disposers.splice(0)) dispose();
    },

    toggle: (id: string) =>
      change(toggleSound(state.value, catalog.value.sounds, id, catalog.value.maxLayers)),
    setLayerVolume: (id: string, volume: number) => change(setLayerVolume(state.value, id, volume)),
    setMaster: (volume: number) => change(setMasterVolume(state.value, volume)),
  };
}

export type AmbientMix = ReturnType<typeof createAmbientMix>;
