import { isStreamAddress } from "../catalog/manifest";
import type { Station } from "../catalog/types";
import { defineItem } from "../storage";

export interface CustomStation {
  /** "custom-station-" + creation time in ms. */
  id: string;
  name: string;
  streamUrl: string;
  createdAt: number;
}

export const MAX_CUSTOM_STATIONS = 10;
export const MAX_CUSTOM_STATION_NAME = 40;
export const CUSTOM_STATION_LIMIT_MESSAGE = "Maximum of 10 custom stations reached";
export const CUSTOM_STATION_ID_PREFIX = "custom-station-";

const item = () => defineItem<CustomStation[]>("sync:customStations", { fallback: [] });

const isCustomStation = (value: unknown): value is CustomStation => {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.id === "string" && typeof v.name === "string" && typeof v.streamUrl === "string";
};

// A damaged stored value must not break the station lists: keep only usable records.
const readable = (value: unknown): CustomStation[] =>
  Array.isArray(value) ? value.filter(isCustomStation) : [];

function parsesAsUrl(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

/** The stored custom stations, oldest first. */
export async function listCustomStations(): Promise<CustomStation[]> {
  return readable(await item().getValue());
}

/** Appends a custom station; fails with the limit message when 10 are stored. */
export async function addCustomStation(
  name: string,
  streamUrl: string,
  now: number = Date.now(),
): Promise<CustomStation> {
  const stations = await listCustomStations();
  if (stations.length >= MAX_CUSTOM_STATIONS) throw new Error(CUSTOM_STATION_LIMIT_MESSAGE);
  const trimmedName = name.trim().slice(0, MAX_CUSTOM_STATION_NAME);
  const trimmedUrl = streamUrl.trim();
  if (!trimmedName) throw new Error("Name required");
  if (!isStreamAddress(trimmedUrl)) {
    throw new Error(
      parsesAsUrl(trimmedUrl) ? "URL must start with http:// or https://" : "Invalid URL format",
    );
  }
  // Two stations added within one millisecond would otherwise share an id.
  let createdAt = now;
  while (stations.some((s) => s.id === CUSTOM_STATION_ID_PREFIX + createdAt)) createdAt += 1;
  const station: CustomStation = {
    id: CUSTOM_STATION_ID_PREFIX + createdAt,
    name: trimmedName,
    streamUrl: trimmedUrl,
    createdAt,
  };
  await item().setValue([...stations, station]);
  return station;
}

/** Stores the list without that id; an unknown id changes nothing. */
export async function removeCustomStation(id: string): Promise<void> {
  const stations = await listCustomStations();
  const kept = stations.filter((s) => s.id !== id);
  if (kept.length !== stations.length) await item().setValue(kept);
}

/** Called with the list after every change; an empty list after the key is removed. */
export function watchCustomStations(callback: (stations: CustomStation[]) => void): () => void {
  return item().watch((value) => callback(readable(value)));
}

/** The Station view of a custom station: no backup stream and no adFree flag. */
export function customStationToStation(custom: CustomStation): Station {
  return {
    id: custom.id,
    name: custom.name,
    genre: "custom",
    streamUrl: custom.streamUrl,
    source: "custom",
  };
}

export const customStationStore = {
  list: listCustomStations,
  add: addCustomStation,
  remove: removeCustomStation,
  watch: watchCustomStations,
  toStation: customStationToStation,
};
