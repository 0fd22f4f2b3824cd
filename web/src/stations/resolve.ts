import { getStationByIdFromStations } from "../catalog/manifest";
import { getStoredStationCatalog } from "../catalog/stored-catalog";
import type { Station } from "../catalog/types";
import { customStationToStation, listCustomStations } from "./custom-stations";

/** The catalog's stations and the custom stations as Station records. */
export async function loadAllStations(): Promise<{ catalog: Station[]; custom: Station[] }> {
  const [catalog, custom] = await Promise.all([getStoredStationCatalog(), listCustomStations()]);
  return { catalog: catalog.stations, custom: custom.map(customStationToStation) };
}

/** Looks an id up in the stored catalog first, then among the custom stations. */
export async function resolveStation(id: string): Promise<Station | undefined> {
  const { catalog, custom } = await loadAllStations();
  return getStationByIdFromStations(catalog, id, custom);
}
