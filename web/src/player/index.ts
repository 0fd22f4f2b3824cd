import { AudioEngine } from "../engine/audio-engine";
import { invoke } from "../host";
import { resolveStation } from "../stations/resolve";
import { defineItem } from "../storage";
import { createPlayer } from "./player";
import type { SleepTimer } from "./player-state";
import { routingCapabilities } from "./routing-capabilities";
import { createStreamAddressResolver } from "./stream-relay";

export type { Player } from "./player";
export type { PlayerState, PlayerStatus, SleepTimer } from "./player-state";

/** The one player of the window. Load this module only after storage is installed. */
export const player = createPlayer({
  element: new Audio(),
  engine: new AudioEngine(),
  resolveStation,
  streamAddress: createStreamAddressResolver(invoke),
  sleepTimerItem: defineItem<SleepTimer | null>("local:sleepTimer", { fallback: null }),
  routing: () => routingCapabilities(),
  pageUrl: () => location.href,
});
