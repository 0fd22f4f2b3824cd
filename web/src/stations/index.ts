export {
  addCustomStation,
  CUSTOM_STATION_ID_PREFIX,
  CUSTOM_STATION_LIMIT_MESSAGE,
  type CustomStation,
  customStationStore,
  customStationToStation,
  listCustomStations,
  MAX_CUSTOM_STATION_NAME,
  MAX_CUSTOM_STATIONS,
  removeCustomStation,
  watchCustomStations,
} from "./custom-stations";
export { loadAllStations, resolveStation } from "./resolve";
