import { AudioEngine } from "../engine/audio-engine";
import { type ChannelOptions, getHost, invoke } from "../host";
import { resolveStation } from "../stations/resolve";
import { defineItem } from "../storage";
import { createPlayer } from "./player";
import type { SleepTimer } from "./player-state";
import { routingCapabilities } from "./routing-capabilities";
import { createStreamAddressResolver } from "./stream-relay";

export type { CaptureTarget, NativeOutputDevice, NativeOutputRoutingStatus } from "./capture-types";
export type { Player } from "./player";
export type { PlayerState, PlayerStatus, SleepTimer } from "./player-state";

/** The one player of the window. Load this module only after storage is installed. */
export const player = createPlayer({
  element: new Audio(),
  engine: new AudioEngine(),
  resolveStation,
  streamAddress: createStreamAddressResolver(invoke),
  sleepTimerItem: defineItem<SleepTimer | null>("local:sleepTimer", { fallback: null }),
  nativeOutputDeviceItem: defineItem<string | null>("local:nativeOutputDevice", { fallback: null }),
  // The host is looked up per call: tests and the page install theirs after this module loads.
  host: {
    invoke: <T>(name: string, args?: Record<string, unknown>) => getHost().invoke<T>(name, args),
    createChannel: <T>(onmessage?: (message: T) => void, options?: ChannelOptions) =>
      getHost().createChannel(onmessage, options),
    postBytes: (route: string, body: ArrayBufferView | ArrayBuffer) =>
      getHost().postBytes(route, body),
  },
  routing: () => routingCapabilities(),
  pageUrl: () => location.href,
});
