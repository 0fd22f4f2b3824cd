import type { PlayerState } from "../player/player-state";
import type { GlobalAction } from "./global";

/** What the global shortcuts do to the player, directly. */
export interface GlobalShortcutPlayer {
  getState(): PlayerState;
  pause(): void;
  resume(): Promise<void>;
  setVolume(volume: number): void;
  toggleMute(): void;
}

export const GLOBAL_VOLUME_STEP = 0.05;

/** Runs one global action; `mediaCommand` reaches the captured application. */
export function runGlobalAction(
  action: GlobalAction,
  player: GlobalShortcutPlayer,
  mediaCommand: (command: "play-pause" | "next" | "previous") => Promise<unknown>,
): Promise<unknown> | undefined {
  const state = player.getState();
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  switch (action) {
    case "play-pause":
      if (state.systemCaptureActive) return mediaCommand("play-pause");
      if (state.status === "playing") player.pause();
      else if (state.status === "paused") return player.resume();
      return undefined;
    case "next-station":
      return state.systemCaptureActive ? mediaCommand("next") : undefined;
    case "prev-station":
      return state.systemCaptureActive ? mediaCommand("previous") : undefined;
    case "volume-up":
      player.setVolume(clamp(state.volume + GLOBAL_VOLUME_STEP));
      return undefined;
    case "volume-down":
      player.setVolume(clamp(state.volume - GLOBAL_VOLUME_STEP));
      return undefined;
    case "toggle-mute":
      player.toggleMute();
      return undefined;
    case "show-hide":
      return undefined;
  }
}
