import { defineItem, type StorageItem } from "../../storage";
import type { PinnedSource } from "../model/pinned-sources";
import type { VisualizerStyle } from "../visualizer/styles";

export interface CrossfadeConfig {
  enabled: boolean;
  durationMs: number;
}

/** The window's storage items; built on first use, after storage is installed. */
export function createWindowItems() {
  return {
    volume: defineItem<number>("local:volume", { fallback: 0.7 }),
    isMuted: defineItem<boolean>("local:isMuted", { fallback: false }),
    effectsPowerOn: defineItem<boolean>("local:effectsPowerOn", { fallback: true }),
    navigation: defineItem<unknown>("local:popupViewState", { fallback: null }),
    crossfade: defineItem<CrossfadeConfig>("sync:crossfadeConfig", {
      fallback: { enabled: false, durationMs: 3000 },
    }),
    theme: defineItem<string>("sync:hushwave-theme", { fallback: "sakura" }),
    visualizerPrefs: defineItem<{ style: VisualizerStyle }>("sync:visualizerPrefs", {
      fallback: { style: "wave" },
    }),
    favoriteStations: defineItem<string[]>("sync:favoriteStationIds", { fallback: [] }),
    lastPlayedStation: defineItem<string | null>("local:lastPlayedStationId", { fallback: null }),
    pinnedSources: defineItem<PinnedSource[]>("local:pinnedSources", { fallback: [] }),
  };
}

export type WindowItems = ReturnType<typeof createWindowItems>;

let items: WindowItems | null = null;

export function windowItems(): WindowItems {
  items ??= createWindowItems();
  return items;
}

export type { StorageItem };
