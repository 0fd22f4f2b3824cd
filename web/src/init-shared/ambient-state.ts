import { defineItem } from "../storage";
import type { AmbientSound } from "./ambient-catalog";

export interface AmbientLayer {
  id: string;
  enabled: boolean;
  volume: number;
}

export interface AmbientState {
  masterVolume: number;
  layers: AmbientLayer[];
}

export const DEFAULT_MASTER_VOLUME = 0.5;
/** A sound without a record plays at this level once switched on. */
export const DEFAULT_LAYER_VOLUME = 0.5;

const level = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : fallback;

/** A stored or sent mix read back: a non-list `layers` becomes empty, bad records are dropped. */
export function normalizeAmbientState(value: unknown): AmbientState {
  const source =
    typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  const layers = Array.isArray(source.layers) ? source.layers : [];
  return {
    masterVolume: level(source.masterVolume, DEFAULT_MASTER_VOLUME),
    layers: layers.flatMap((layer): AmbientLayer[] => {
      if (typeof layer !== "object" || layer === null) return [];
      const { id, enabled, volume } = layer as Record<string, unknown>;
      if (typeof id !== "string") return [];
      return [{ id, enabled: enabled === true, volume: level(volume, DEFAULT_LAYER_VOLUME) }];
    }),
  };
}

export function layerOf(state: AmbientState, id: string): AmbientLayer {
  return (
    state.layers.find((layer) => layer.id === id) ?? {
      id,
      enabled: false,
      volume: DEFAULT_LAYER_VOLUME,
    }
  );
}

export function enabledCount(state: AmbientState): number {
  return state.layers.filter((layer) => layer.enabled).length;
}

function withLayer(state: AmbientState, next: AmbientLayer): AmbientState {
  const known = state.layers.some((layer) => layer.id === next.id);
  return {
    ...state,
    layers: known
      ? state.layers.map((layer) => (layer.id === next.id ? next : layer))
      : [...state.layers, next],
  };
}

/**
 * Switches a sound on or off. Switching on first switches off the other sounds of its group;
 * it is refused (the same state comes back) while `maxLayers` sounds play.
 */
export function toggleSound(
  state: AmbientState,
  sounds: readonly AmbientSound[],
  id: string,
  maxLayers: number,
): AmbientState {
  const current = layerOf(state, id);
  if (current.enabled) return withLayer(state, { ...current, enabled: false });
  const group = sounds.find((sound) => sound.id === id)?.group;
  const inGroup = new Set(
    group ? sounds.filter((s) => s.group === group && s.id !== id).map((s) => s.id) : [],
  );
  const next: AmbientState = {
    ...state,
    layers: state.layers.map((layer) =>
      layer.enabled && inGroup.has(layer.id) ? { ...layer, enabled: false } : layer,
    ),
  };
  if (enabledCount(next) >= maxLayers) return state;
  return withLayer(next, { ...current, enabled: true });
}

export function setLayerVolume(state: AmbientState, id: string, volume: number): AmbientState {
  return withLayer(state, { ...layerOf(state, id), volume: level(volume, DEFAULT_LAYER_VOLUME) });
}

export function setMasterVolume(state: AmbientState, volume: number): AmbientState {
  return { ...state, masterVolume: level(volume, DEFAULT_MASTER_VOLUME) };
}

// Defined on use, not at load, so this module may be imported before storage is installed.
const stateItem = () => defineItem<unknown>("sync:ambientState", { fallback: null });

export async function readAmbientState(): Promise<AmbientState> {
  return normalizeAmbientState(await stateItem().getValue());
}

export async function writeAmbientState(state: AmbientState): Promise<void> {
  await stateItem().setValue(state);
}
