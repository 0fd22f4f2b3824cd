import { defaultEffectSettings, type EffectSettings } from "../constants/effect-settings";

export type PlayerStatus = "idle" | "loading" | "playing" | "paused" | "error";

export interface SleepTimer {
  targetTime: number;
  startedAt: number;
  durationMinutes: number | null;
  sourceMode: string;
  phase: "scheduled" | "fading";
  fadeEndsAt?: number | null;
}

export interface MediaSession {
  title: string | null;
  artist: string | null;
  album: string | null;
  artwork: string | null;
  /** Seconds; 0 when unknown. */
  duration: number;
  /** Seconds, as last reported by the host. */
  position: number;
  playing: boolean;
  appName: string | null;
  lastUpdatedAt: number;
}

export interface PlayerState {
  status: PlayerStatus;
  currentStationId: string | null;
  volume: number;
  isMuted: boolean;
  error: string | null;
  effectSettings: EffectSettings;
  sleepTimer: SleepTimer | null;
  systemCaptureActive: boolean;
  systemCaptureTargetId: string | null;
  systemCaptureTargetName: string | null;
  systemCaptureTargetBundleId: string | null;
  systemCaptureBufferLatencyMs: number | null;
  systemCaptureBufferFrames: number | null;
  systemCaptureUnderruns: number;
  systemCaptureDroppedFrames: number;
  systemCaptureBuffering: boolean;
  outputDeviceId: string;
  outputDeviceName: string;
  outputDeviceRoutingSupported: boolean;
  outputDeviceRoutingCanPrompt: boolean;
  outputDeviceRoutingReason: string | null;
  nativePlaybackActive: boolean;
  nativePlaybackDeviceName: string | null;
  nativePlaybackBufferedFrames: number;
  nativePlaybackUnderruns: number;
  nativePlaybackDroppedFrames: number;
  nativePlaybackError: string | null;
  /** The device native playback uses; null is the system default. */
  nativeOutputDeviceId: string | null;
  mediaSession: MediaSession | null;
}

export function initialPlayerState(): PlayerState {
  return {
    status: "idle",
    currentStationId: null,
    volume: 0.7,
    isMuted: false,
    error: null,
    effectSettings: defaultEffectSettings(),
    sleepTimer: null,
    systemCaptureActive: false,
    systemCaptureTargetId: null,
    systemCaptureTargetName: null,
    systemCaptureTargetBundleId: null,
    systemCaptureBufferLatencyMs: null,
    systemCaptureBufferFrames: null,
    systemCaptureUnderruns: 0,
    systemCaptureDroppedFrames: 0,
    systemCaptureBuffering: true,
    outputDeviceId: "default",
    outputDeviceName: "System Default",
    outputDeviceRoutingSupported: false,
    outputDeviceRoutingCanPrompt: false,
    outputDeviceRoutingReason: null,
    nativePlaybackActive: false,
    nativePlaybackDeviceName: null,
    nativePlaybackBufferedFrames: 0,
    nativePlaybackUnderruns: 0,
    nativePlaybackDroppedFrames: 0,
    nativePlaybackError: null,
    nativeOutputDeviceId: null,
    mediaSession: null,
  };
}

export const UNABLE_TO_CONNECT = "Unable to connect to station";
