import { AudioEngine } from "../engine/audio-engine";
import { type ChannelOptions, getHost, invoke } from "../host";
import { fetchNowPlaying, sendMediaCommand } from "../host/media";
import { resolveStation } from "../stations/resolve";
import { defineItem } from "../storage";
import { createNowPlayingPoller } from "./now-playing-poller";
import { createPlayer } from "./player";
import type { SleepTimer } from "./player-state";
import { createPlayerStore } from "./player-store";
import { routingCapabilities } from "./routing-capabilities";
import { type CrossfadeConfig, DEFAULT_CROSSFADE } from "./station-crossfade";
import { createStreamAddressResolver } from "./stream-relay";

export type { CaptureTarget, NativeOutputDevice, NativeOutputRoutingStatus } from "./capture-types";
export type { Player } from "./player";
export type { PlayerState, PlayerStatus, SleepTimer } from "./player-state";

const store = createPlayerStore();
// The switch is the window's; the player reads it at each station change.
const crossfadeItem = defineItem<CrossfadeConfig>("sync:crossfadeConfig", {
  fallback: DEFAULT_CROSSFADE,
});
const engine = new AudioEngine();
const nowPlaying = createNowPlayingPoller({
  store,
  engine,
  fetchNowPlaying: (bundleId) => fetchNowPlaying(invoke, bundleId),
});

/** The one player of the window. Load this module only after storage is installed. */
export const player = createPlayer({
  element: new Audio(),
  spareElement: new Audio(),
  crossfadeConfig: () => crossfadeItem.getValue(),
  engine,
  store,
  captureHooks: {
    pauseCapturedApp: () => sendMediaCommand(invoke, "pause"),
    startNowPlayingPoller: nowPlaying.start,
    stopNowPlayingPoller: nowPlaying.stop,
  },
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
