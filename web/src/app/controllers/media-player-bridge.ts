import { genreLabel } from "../../catalog/genres";
import type { Station } from "../../catalog/types";
import type { MediaPlayerAction, MediaPlayerState } from "../../host/media";
import { logFailure } from "../../log/log-failure";
import type { PlayerState } from "../../player/player-state";
import { adjacentStation } from "../model/stations";

export const APP_ARTIST = "Hushwave";
const CAPTURE_TITLE = "System Audio";

/** What the desktop's media controls do to the player. */
export interface MediaPlayerBridgePlayer {
  getState(): PlayerState;
  subscribe(listener: (state: PlayerState) => void): () => void;
  pause(): void;
  resume(): Promise<void>;
  stop(): void;
  setVolume(volume: number): void;
  stopSystemCapture(): Promise<void>;
  mediaPlayPause(): Promise<void>;
  mediaNext(): Promise<void>;
  mediaPrevious(): Promise<void>;
}

/** Generated music as the desktop sees it: it plays or it does not (there is no pause). */
export interface MediaPlayerBridgeGenerator {
  /** What plays, while generated music plays; else null. */
  nowPlaying(): { title: string; artist: string } | null;
  subscribe(listener: () => void): () => void;
  stop(): void;
  next(): Promise<void>;
  previous(): Promise<void>;
}

export interface MediaPlayerBridgeDeps {
  player: MediaPlayerBridgePlayer;
  generator?: MediaPlayerBridgeGenerator;
  /** The station list in its shown order, custom stations after the catalog's. */
  stations(): Promise<{ catalog: Station[]; custom: Station[] }>;
  /** Starts a station the way the radio view does (the generator gives way). */
  playStation(id: string): Promise<unknown>;
  /** Exports the player; `onAction` receives the desktop's requests. */
  start(onAction: (action: MediaPlayerAction) => void): Promise<void>;
  publish(state: MediaPlayerState): Promise<void>;
}

function radioStatus(status: PlayerState["status"]): MediaPlayerState["playbackStatus"] {
  if (status === "playing" || status === "loading") return "Playing";
  return status === "paused" ? "Paused" : "Stopped";
}

/** What the desktop shows of the player; `station` is the current station, when known. */
export function mediaPlayerState(
  state: PlayerState,
  station: Station | null,
  stationCount: number,
  generated: { title: string; artist: string } | null = null,
): MediaPlayerState {
  const volume = state.volume;
  if (state.systemCaptureActive) {
    const session = state.mediaSession;
    return {
      playbackStatus: session && !session.playing ? "Paused" : "Playing",
      title: session?.title || state.systemCaptureTargetName || CAPTURE_TITLE,
      artist: session?.artist || APP_ARTIST,
      artUrl: null,
      volume,
      canGoNext: true,
      canGoPrevious: true,
      canPlay: true,
      canPause: true,
    };
  }
  if (generated) {
    return {
      playbackStatus: "Playing",
      ...generated,
      artUrl: null,
      volume,
      canGoNext: true,
      canGoPrevious: true,
      canPlay: false,
      canPause: true,
    };
  }
  const playbackStatus = radioStatus(state.status);
  const genre = station && station.genre !== "custom" ? genreLabel(station.genre) : "";
  return {
    playbackStatus,
    title: station?.name ?? APP_ARTIST,
    artist: genre || APP_ARTIST,
    artUrl: null,
    volume,
    canGoNext: stationCount > 0,
    canGoPrevious: stationCount > 0,
    canPlay: station !== null || stationCount > 0,
    canPause: playbackStatus === "Playing",
  };
}

/**
 * Hushwave as a media player of the desktop: media keys and widgets see the current station and
 * drive the player; while capturing, they steer the captured application.
 */
export function startMediaPlayerBridge(deps: MediaPlayerBridgeDeps): () => void {
  const { player } = deps;
  let stations: Station[] = [];
  let catalog: Station[] = [];
  let sent = "";
  let started = false;
  let disposed = false;

  async function loadStations(): Promise<void> {
    const all = await deps.stations();
    catalog = all.catalog;
    stations = [...all.catalog, ...all.custom];
  }

  function publish(state: PlayerState): void {
    const station = stations.find((s) => s.id === state.currentStationId) ?? null;
    const generated = state.systemCaptureActive ? null : (deps.generator?.nowPlaying() ?? null);
    const next = mediaPlayerState(state, station, catalog.length, generated);
    const text = JSON.stringify(next);
    // Nothing to show on the desktop before the player is exported there.
    if (!started || disposed || text === sent) return;
    sent = text;
    deps.publish(next).catch(logFailure("[media]", "showing the player on the desktop"));
  }

  function onState(state: PlayerState): void {
    const known = stations.some((s) => s.id === state.currentStationId);
    if (state.currentStationId && !known) {
      // A station added since the list was read: read it again, then show it.
      void loadStations()
        .then(() => publish(player.getState()))
        .catch(logFailure("[media]", "reading the stations"));
    }
    publish(state);
  }

  async function step(direction: -1 | 1): Promise<void> {
    await loadStations();
    const target = adjacentStation(catalog, player.getState().currentStationId, direction);
    if (target) await deps.playStation(target.id);
  }

  async function play(): Promise<void> {
    const state = player.getState();
    if (state.status === "paused" || state.status === "error") return player.resume();
    if (state.status !== "idle") return;
    await loadStations();
    const id = state.currentStationId ?? catalog[0]?.id;
    if (id) await deps.playStation(id);
  }

  function radio(action: MediaPlayerAction): Promise<unknown> | undefined {
    const status = player.getState().status;
    switch (action.action) {
      case "play":
        return play();
      case "pause":
        player.pause();
        return undefined;
      case "playPause":
        if (status === "playing" || status === "loading") {
          player.pause();
          return undefined;
        }
        return play();
      case "stop":
        player.stop();
        return undefined;
      case "next":
        return step(1);
      case "previous":
        return step(-1);
      default:
        return undefined;
    }
  }

  function capture(action: MediaPlayerAction): Promise<unknown> | undefined {
    const playing = player.getState().mediaSession?.playing ?? true;
    switch (action.action) {
      case "playPause":
        return player.mediaPlayPause();
      case "play":
        return playing ? undefined : player.mediaPlayPause();
      case "pause":
        return playing ? player.mediaPlayPause() : undefined;
      case "stop":
        return player.stopSystemCapture();
      case "next":
        return player.mediaNext();
      case "previous":
        return player.mediaPrevious();
      default:
        return undefined;
    }
  }

  // Pause and stop both end generated music: it cannot be resumed where it was.
  function generated(action: MediaPlayerAction): Promise<unknown> | undefined {
    const generator = deps.generator;
    if (!generator) return undefined;
    switch (action.action) {
      case "playPause":
      case "pause":
      case "stop":
        generator.stop();
        return undefined;
      case "next":
        return generator.next();
      case "previous":
        return generator.previous();
      default:
        return undefined;
    }
  }

  function onAction(action: MediaPlayerAction): void {
    if (disposed) return;
    let done: Promise<unknown> | undefined;
    try {
      if (action.action === "setVolume") {
        if (typeof action.volume === "number") player.setVolume(action.volume);
      } else {
        const state = player.getState();
        if (state.systemCaptureActive) done = capture(action);
        else if (deps.generator?.nowPlaying()) done = generated(action);
        else done = radio(action);
      }
    } catch (error) {
      logFailure("[media]", `the desktop's ${action.action}`)(error);
    }
    done?.catch(logFailure("[media]", `the desktop's ${action.action}`));
  }

  const unsubscribe = player.subscribe(onState);
  const unsubscribeGenerator = deps.generator?.subscribe(() => publish(player.getState()));
  void deps
    .start(onAction)
    .then(async () => {
      started = true;
      await loadStations();
      publish(player.getState());
    })
    .catch(logFailure("[media]", "exporting the media player"));

  return () => {
    disposed = true;
    unsubscribe();
    unsubscribeGenerator?.();
  };
}
