import { computed, signal } from "@preact/signals";
import type { Station, StationCatalog } from "../../catalog/types";
import type { Message, StateUpdate } from "../../init-shared/message-types";
import { logFailure } from "../../log/log-failure";
import type { PlayerState } from "../../player/player-state";
import type { CustomStation } from "../../stations/custom-stations";
import type { StorageItem } from "../../storage";
import {
  adjacentStation,
  displayStation,
  playPauseRequest,
  rowRequest,
  stepVolume,
  toggleFavorite,
} from "../model/stations";
import { showAndStore, shownSignal } from "../model/stored-change";

type RadioMirror = StateUpdate["state"];

export interface RadioDeps {
  dispatch(message: Message): Promise<unknown>;
  listen(listener: (record: { type: string }) => void): () => void;
  loadCatalog(): Promise<StationCatalog>;
  watchCatalog(callback: (catalog: StationCatalog) => void): () => void;
  listCustom(): Promise<CustomStation[]>;
  watchCustom(callback: (stations: CustomStation[]) => void): () => void;
  toStation(custom: CustomStation): Station;
  removeCustom(id: string): Promise<void>;
  favorites: StorageItem<string[]>;
  lastPlayed: StorageItem<string | null>;
}

const send = (deps: RadioDeps, message: Message | null) => {
  if (!message) return;
  deps.dispatch(message).catch(logFailure("[radio]", message.type));
};

/** The radio mode's state while its view is open: stations, favourites and the player mirror. */
export function createRadioController(deps: RadioDeps) {
  const catalog = signal<StationCatalog>({ stations: [], featuredStationIds: [] });
  const custom = signal<Station[]>([]);
  const favorites = signal<string[]>([]);
  const lastPlayed = signal<string | null>(null);
  const player = signal<RadioMirror>({
    status: "idle",
    currentStationId: null,
    volume: 0.7,
    isMuted: false,
  });
  const loaded = signal(false);

  const display = computed(() =>
    displayStation(
      player.value.currentStationId,
      lastPlayed.value,
      catalog.value.stations,
      custom.value,
    ),
  );

  function learn(state: RadioMirror): void {
    player.value = {
      status: state.status,
      currentStationId: state.currentStationId,
      volume: state.volume,
      isMuted: state.isMuted,
    };
    const id = state.currentStationId;
    if (id && id !== lastPlayed.value) {
      lastPlayed.value = id;
      // Only the next opening's display falls back to another station.
      void deps.lastPlayed
        .setValue(id)
        .catch(logFailure("[radio]", "storing the last played station"));
    }
  }

  const disposers: (() => void)[] = [];

  async function open(): Promise<void> {
    disposers.push(
      deps.listen((record) => {
        if (record.type === "STATE_UPDATE") learn((record as StateUpdate).state);
      }),
      deps.watchCatalog((next) => {
        catalog.value = next;
      }),
      deps.watchCustom((list) => {
        custom.value = list.map(deps.toStation);
      }),
      deps.lastPlayed.watch((id) => {
        lastPlayed.value = typeof id === "string" ? id : null;
      }),
    );
    const [cat, customs, favs, last, state] = await Promise.all([
      deps.loadCatalog(),
      deps.listCustom(),
      deps.favorites.getValue().catch(logFailure("[radio]", "reading the favourite stations", [])),
      deps.lastPlayed
        .getValue()
        .catch(logFailure("[radio]", "reading the last played station", null)),
      deps.dispatch({ type: "GET_STATE" }) as Promise<PlayerState | undefined>,
    ]);
    catalog.value = cat;
    custom.value = customs.map(deps.toStation);
    favorites.value = Array.isArray(favs) ? favs.filter((f) => typeof f === "string") : [];
    lastPlayed.value = typeof last === "string" ? last : null;
    if (state) learn(state);
    loaded.value = true;
  }

  function close(): void {
    for (const dispose of disposers.splice(0)) dispose();
  }

  return {
    catalog,
    custom,
    favorites,
    lastPlayed,
    player,
    display,
    loaded,
    open,
    close,
    playPause(): void {
      send(deps, playPauseRequest(player.value.status, display.value?.id ?? null));
    },
    step(direction: -1 | 1): void {
      const target = adjacentStation(catalog.value.stations, display.value?.id ?? null, direction);
      if (target) send(deps, { type: "PLAY_RADIO", stationId: target.id });
    },
    choose(station: Station): void {
      send(deps, rowRequest(station.id, player.value.currentStationId, player.value.status));
    },
    setVolume(volume: number): void {
      send(deps, { type: "SET_VOLUME", volume: Math.min(1, Math.max(0, volume)) });
    },
    nudgeVolume(direction: 1 | -1): void {
      send(deps, { type: "SET_VOLUME", volume: stepVolume(player.value.volume, direction) });
    },
    toggleMute(): void {
      send(deps, { type: "TOGGLE_MUTE" });
    },
    toggleFavorite(id: string): Promise<void> {
      return showAndStore(
        shownSignal(favorites),
        toggleFavorite(favorites.value, id),
        (list) => deps.favorites.setValue(list),
        "[radio]",
        "storing the favourite stations",
      );
    },
    removeCustom(id: string): void {
      void deps.removeCustom(id).catch(logFailure("[radio]", "removing a custom station"));
    },
  };
}

export type RadioController = ReturnType<typeof createRadioController>;
