import type { EffectSettings } from "../constants/effect-settings";
import type { GeneratorMessage } from "../generator/messages";
import type { PlayerStatus } from "../player/player-state";

/** The request messages of the radio, volume, effects and visualizer paths. */
export type RadioMessage =
  | { type: "PLAY_RADIO"; stationId: string }
  | { type: "PAUSE_RADIO" }
  | { type: "RESUME_RADIO" }
  | { type: "STOP_RADIO" }
  | { type: "SET_VOLUME"; volume: number }
  | { type: "TOGGLE_MUTE" }
  | { type: "SET_EFFECTS"; settings: EffectSettings }
  | { type: "GET_STATE" }
  | { type: "START_VISUALIZER" }
  | { type: "STOP_VISUALIZER" };

/** Any message: the known ones above, or a type that a later module registers (or none handles). */
export type Message = RadioMessage | GeneratorMessage | { type: string; [field: string]: unknown };

export interface StateUpdate {
  type: "STATE_UPDATE";
  state: {
    status: PlayerStatus;
    currentStationId: string | null;
    volume: number;
    isMuted: boolean;
  };
}

export interface VisualizerData {
  type: "VISUALIZER_DATA";
  bands: number[];
}

export type Broadcast = StateUpdate | VisualizerData;

export type BroadcastListener = (record: Broadcast) => void;

export type MessageHandler = (message: Message) => Promise<unknown>;
