import type { Channel } from "./types";

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

/** The host's now-playing record of the desktop's media session. */
export interface NowPlaying {
  title: string | null;
  artist: string | null;
  album: string | null;
  /** A complete data URL, or null. */
  artworkBase64: string | null;
  /** Seconds; 0 when unknown. */
  duration: number;
  /** Seconds; 0 when unknown. */
  elapsedTime: number;
  playing: boolean;
  appProcessId: number | null;
  appBundleId: string | null;
  appName: string | null;
}

/** What `media_command` understands. */
export type MediaAction = "play" | "pause" | "toggle" | "play-pause" | "next" | "previous" | "seek";

/** Resolves with the host's record; rejects with the host's text. */
export function fetchNowPlaying(invoke: Invoke, bundleId?: string | null): Promise<NowPlaying> {
  return invoke<NowPlaying>("get_now_playing", { captureTargetBundleId: bundleId ?? null });
}

/** Rejects with the host's text, e.g. when no media session answers. */
export async function sendMediaCommand(
  invoke: Invoke,
  action: MediaAction,
  seconds?: number | null,
): Promise<void> {
  await invoke("media_command", { action, seekTime: seconds ?? null });
}

/** An action of the desktop's media controls (media keys, widgets) on Hushwave's own player. */
export interface MediaPlayerAction {
  action: "play" | "pause" | "playPause" | "stop" | "next" | "previous" | "setVolume";
  volume: number | null;
}

/** What the desktop shows of Hushwave's own player. */
export interface MediaPlayerState {
  playbackStatus: "Playing" | "Paused" | "Stopped";
  title: string;
  artist: string;
  artUrl: string | null;
  volume: number;
  canGoNext: boolean;
  canGoPrevious: boolean;
  canPlay: boolean;
  canPause: boolean;
}

/** Exports Hushwave's own media player on the desktop; its actions arrive on `channel`. */
export async function startMediaPlayer(
  invoke: Invoke,
  channel: Channel<MediaPlayerAction>,
): Promise<void> {
  await invoke("start_media_player", { channel });
}

export async function setMediaPlayerState(invoke: Invoke, state: MediaPlayerState): Promise<void> {
  await invoke("set_media_player_state", { ...state });
}
