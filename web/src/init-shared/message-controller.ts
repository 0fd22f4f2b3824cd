import type { EffectSettings } from "../constants/effect-settings";
import type { PlayerState } from "../player/player-state";
import { ambientController } from "./ambient-instance";
import { registerFocusAndAmbienceMessages } from "./focus-and-ambience-messages";
import { type GenFacade, registerGenMessages } from "./gen-messages";
import type {
  Broadcast,
  BroadcastListener,
  Message,
  MessageHandler,
  RadioMessage,
  StateUpdate,
} from "./message-types";

/** What the controller needs of the player. */
export interface MessagingPlayer {
  getState(): PlayerState;
  subscribe(listener: (state: PlayerState) => void): () => void;
  playStation(id: string): Promise<void>;
  pause(): void;
  resume(): Promise<void>;
  stop(): void;
  setVolume(volume: number): void;
  toggleMute(): void;
  setEffects(settings: EffectSettings): void;
  getFrequencyBands(count?: number): number[];
  startSystemCapture?: (...args: never[]) => Promise<unknown>;
  stopSystemCapture?: () => Promise<void>;
  ensureEngine?: () => Promise<void>;
  connectGenStream?: (stream: MediaStream) => Promise<void>;
  disconnectGenStream?: () => void;
}

interface RuntimeObject {
  runtime: {
    onMessage: {
      addListener(listener: BroadcastListener): void;
      removeListener(listener: BroadcastListener): void;
    };
    sendMessage(message: unknown): Promise<void>;
  };
}

declare global {
  // The page-level runtime object through which views register their broadcast listeners.
  var browser: RuntimeObject | undefined;
}

/** Milliseconds between two VISUALIZER_DATA records while the feed runs. */
export const VISUALIZER_FEED_MS = 40;
export const VISUALIZER_BANDS = 16;

const listeners = new Set<BroadcastListener>();

function installRuntime(): void {
  if (globalThis.browser?.runtime?.onMessage) return;
  globalThis.browser = {
    runtime: {
      onMessage: {
        addListener: (listener) => {
          listeners.add(listener);
        },
        removeListener: (listener) => {
          listeners.delete(listener);
        },
      },
      sendMessage: async () => {},
    },
  };
}

installRuntime();

export function addBroadcastListener(listener: BroadcastListener): () => void {
  globalThis.browser?.runtime.onMessage.addListener(listener);
  return () => globalThis.browser?.runtime.onMessage.removeListener(listener);
}

/** Synchronous, in registration order; one view's failing listener does not deafen the others. */
function broadcast(record: Broadcast): void {
  for (const listener of [...listeners]) {
    try {
      listener(record);
    } catch (error) {
      console.error(`[messaging] ${record.type} listener failed:`, error);
    }
  }
}

const idleHandler: MessageHandler = async () => undefined;
let handler: MessageHandler = idleHandler;

/** Passes a message to the installed handler; before `initDesktopMessaging` it does nothing. */
export function dispatchMessage(message: Message): Promise<unknown> {
  return handler(message);
}

/** Handlers for message types owned by later modules (generator, ambience, focus timer). */
const extraHandlers = new Map<string, (message: Message) => Promise<unknown> | unknown>();
let stopGenerator: () => void = () => {};

export function registerMessageType(
  type: string,
  handle: (message: Message) => Promise<unknown> | unknown,
): void {
  extraHandlers.set(type, handle);
}

/** The generator module installs how it is stopped before radio or capture takes over. */
export function setGeneratorStopper(stop: () => void): void {
  stopGenerator = stop;
}

export function stateUpdate(state: PlayerState): StateUpdate {
  return {
    type: "STATE_UPDATE",
    state: {
      status: state.status,
      currentStationId: state.currentStationId,
      volume: state.volume,
      isMuted: state.isMuted,
    },
  };
}

export interface MessagingOptions {
  feedPeriodMs?: number;
  /** How the generator is made at the first PLAY_GEN; tests pass a fake. */
  createGenerator?: () => Promise<GenFacade>;
}

/** Builds the request handler over a player; exported so tests can drive it with a fake. */
export function createMessageHandler(
  player: MessagingPlayer,
  options: MessagingOptions = {},
): MessageHandler & { stopFeed(): void } {
  let feed: ReturnType<typeof setInterval> | null = null;
  const stopFeed = () => {
    if (feed !== null) clearInterval(feed);
    feed = null;
  };
  const sendBands = () => {
    broadcast({ type: "VISUALIZER_DATA", bands: player.getFrequencyBands(VISUALIZER_BANDS) });
  };

  const handle = async (message: Message): Promise<unknown> => {
    const m = message as RadioMessage;
    switch (m.type) {
      case "PLAY_RADIO":
        stopGenerator();
        await player.playStation(m.stationId);
        return undefined;
      case "PAUSE_RADIO":
        player.pause();
        return undefined;
      case "RESUME_RADIO":
        await player.resume();
        return undefined;
      case "STOP_RADIO":
        player.stop();
        return undefined;
      case "SET_VOLUME":
        player.setVolume(m.volume);
        return undefined;
      case "TOGGLE_MUTE":
        player.toggleMute();
        return undefined;
      case "SET_EFFECTS":
        player.setEffects(m.settings);
        return undefined;
      case "GET_STATE":
        return player.getState();
      case "START_VISUALIZER":
        stopFeed();
        feed = setInterval(sendBands, options.feedPeriodMs ?? VISUALIZER_FEED_MS);
        return undefined;
      case "STOP_VISUALIZER":
        stopFeed();
        return undefined;
      default: {
        const extra = extraHandlers.get(message.type);
        if (extra) await extra(message);
        return undefined;
      }
    }
  };
  return Object.assign(handle, { stopFeed });
}

let wiredPlayer: MessagingPlayer | null = null;

/** Subscribes the state broadcast, wraps capture start and installs the request handler. */
export function initDesktopMessaging(
  player: MessagingPlayer,
  options: MessagingOptions = {},
): void {
  if (wiredPlayer === player) return;
  wiredPlayer = player;
  player.subscribe((state) => broadcast(stateUpdate(state)));
  const startCapture = player.startSystemCapture;
  if (startCapture) {
    player.startSystemCapture = (...args: never[]) => {
      stopGenerator();
      return startCapture.apply(player, args);
    };
  }
  handler = createMessageHandler(player, options);
  registerFocusAndAmbienceMessages(registerMessageType, ambientController);
  setGeneratorStopper(
    registerGenMessages(registerMessageType, player, options.createGenerator).stopGenerator,
  );
}

/** Test hook: back to the state before `initDesktopMessaging`. */
export function resetMessagingForTests(): void {
  listeners.clear();
  extraHandlers.clear();
  stopGenerator = () => {};
  handler = idleHandler;
  wiredPlayer = null;
}
