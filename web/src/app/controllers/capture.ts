import { computed, signal } from "@preact/signals";
import { logFailure } from "../../log/log-failure";
import type {
  CaptureTarget,
  NativeOutputDevice,
  NativeOutputRoutingStatus,
} from "../../player/capture-types";
import type { PlayerState } from "../../player/player-state";
import type { StorageItem } from "../../storage";
import {
  isPinned,
  normalizePinnedSources,
  orderTargets,
  type PinnedSource,
  togglePinned,
} from "../model/pinned-sources";
import { showAndStore, shownSignal } from "../model/stored-change";

/** The PlayerState fields the capture view shows. */
export type CaptureViewState = Pick<
  PlayerState,
  | "volume"
  | "isMuted"
  | "error"
  | "systemCaptureActive"
  | "systemCaptureTargetId"
  | "systemCaptureTargetName"
  | "systemCaptureBufferLatencyMs"
  | "systemCaptureUnderruns"
  | "systemCaptureDroppedFrames"
  | "systemCaptureBuffering"
  | "outputDeviceRoutingSupported"
  | "outputDeviceRoutingReason"
  | "nativePlaybackActive"
  | "nativePlaybackDeviceName"
  | "nativePlaybackError"
  | "nativeOutputDeviceId"
  | "mediaSession"
>;

/** What the capture view needs of the player; capture does not go through messages. */
export interface CapturePlayer {
  getState(): CaptureViewState;
  subscribe(listener: (state: CaptureViewState) => void): () => void;
  /** Never rejects: a failure lands in `error`. */
  startSystemCapture(targetId?: string): Promise<void>;
  stopSystemCapture(): Promise<void>;
  listSystemCaptureTargets(): Promise<CaptureTarget[]>;
  listNativeOutputDevices(): Promise<NativeOutputDevice[]>;
  getNativeOutputRoutingStatus(): Promise<NativeOutputRoutingStatus>;
  setNativeOutputDevice(id: string | null): Promise<void>;
  /** Refreshes the web view's routing fields; its list is not offered (see the view). */
  listOutputDevices(): Promise<unknown>;
  setVolume(volume: number): void;
  toggleMute(): void;
  /** The captured application's transport; each rejects with the host's text. */
  mediaPlayPause(): Promise<void>;
  mediaNext(): Promise<void>;
  mediaPrevious(): Promise<void>;
  mediaSeekTo(seconds: number): Promise<void>;
}

/** The transport on the card. */
export type MediaControl = "play-pause" | "next" | "previous";

/** Where the runtime announces that audio devices came or went. */
export interface DeviceEvents {
  addEventListener(type: "devicechange", listener: () => void): void;
  removeEventListener(type: "devicechange", listener: () => void): void;
}

export interface CaptureDeps {
  player: CapturePlayer;
  pinnedSources: StorageItem<PinnedSource[]>;
  /** Null where the runtime has no media devices to listen to. */
  deviceEvents: DeviceEvents | null;
}

export const TARGETS_FAILURE = "Couldn't load capture targets: ";
export const NATIVE_OUTPUT_FAILURE = "Couldn't load native output status: ";
export const OUTPUT_DEVICES_FAILURE = "Couldn't load output devices: ";
export const UNKNOWN_ERROR = "Unknown error";

function messageOf(error: unknown): string | null {
  if (typeof error === "string") return error || null;
  if (typeof error === "object" && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return null;
}

export function failureText(prefix: string, error: unknown): string {
  return prefix + (messageOf(error) ?? UNKNOWN_ERROR);
}

function viewOf(state: CaptureViewState): CaptureViewState {
  return {
    volume: state.volume,
    isMuted: state.isMuted,
    error: state.error,
    systemCaptureActive: state.systemCaptureActive,
    systemCaptureTargetId: state.systemCaptureTargetId,
    systemCaptureTargetName: state.systemCaptureTargetName,
    systemCaptureBufferLatencyMs: state.systemCaptureBufferLatencyMs,
    systemCaptureUnderruns: state.systemCaptureUnderruns,
    systemCaptureDroppedFrames: state.systemCaptureDroppedFrames,
    systemCaptureBuffering: state.systemCaptureBuffering,
    outputDeviceRoutingSupported: state.outputDeviceRoutingSupported,
    outputDeviceRoutingReason: state.outputDeviceRoutingReason,
    nativePlaybackActive: state.nativePlaybackActive,
    nativePlaybackDeviceName: state.nativePlaybackDeviceName,
    nativePlaybackError: state.nativePlaybackError,
    nativeOutputDeviceId: state.nativeOutputDeviceId,
    mediaSession: state.mediaSession,
  };
}

/** The capture mode's state while its view is open: sources, pins, outputs, the player mirror. */
export function createCaptureController(deps: CaptureDeps) {
  const { player } = deps;
  const state = signal<CaptureViewState>(viewOf(player.getState()));
  const targets = signal<CaptureTarget[]>([]);
  const loading = signal(false);
  const listError = signal<string | null>(null);
  const selectedId = signal("system");
  const starting = signal(false);
  const stopping = signal(false);
  const pinned = signal<PinnedSource[]>([]);
  const devices = signal<NativeOutputDevice[]>([]);
  const nativeStatus = signal<NativeOutputRoutingStatus | null>(null);
  const outputErrors = signal<string[]>([]);

  const shown = computed(() => orderTargets(targets.value, pinned.value));

  // Overlapping loads: only the latest one's answer is kept.
  let refreshRun = 0;
  let outputRun = 0;

  async function refresh(): Promise<void> {
    const run = ++refreshRun;
    loading.value = true;
    try {
      const list = await player.listSystemCaptureTargets();
      if (run !== refreshRun) return;
      targets.value = list;
      listError.value = null;
      if (!list.some((t) => t.id === selectedId.value)) selectedId.value = list[0]?.id ?? "system";
    } catch (error) {
      if (run !== refreshRun) return;
      targets.value = [];
      listError.value = failureText(TARGETS_FAILURE, error);
    } finally {
      if (run === refreshRun) loading.value = false;
    }
  }

  async function loadOutputs(): Promise<void> {
    const run = ++outputRun;
    const [list, status, web] = await Promise.allSettled([
      player.listNativeOutputDevices(),
      player.getNativeOutputRoutingStatus(),
      player.listOutputDevices(),
    ]);
    if (run !== outputRun) return;
    const errors: string[] = [];
    // A failed list keeps the devices last seen: they are still the best choice to offer.
    if (list.status === "fulfilled") devices.value = list.value;
    if (status.status === "fulfilled") nativeStatus.value = status.value;
    const nativeFailure = [list, status].find((r) => r.status === "rejected");
    if (nativeFailure) errors.push(failureText(NATIVE_OUTPUT_FAILURE, nativeFailure.reason));
    if (web.status === "rejected") errors.push(failureText(OUTPUT_DEVICES_FAILURE, web.reason));
    outputErrors.value = errors;
  }

  function learn(next: CaptureViewState): void {
    const wasActive = state.value.systemCaptureActive;
    state.value = viewOf(next);
    if (next.systemCaptureActive && next.systemCaptureTargetId) {
      selectedId.value = next.systemCaptureTargetId;
    }
    // The picker comes back: what plays may have changed while capture ran.
    if (wasActive && !next.systemCaptureActive) void refresh();
  }

  const onDeviceChange = () => void loadOutputs();
  const disposers: (() => void)[] = [];

  async function open(): Promise<void> {
    disposers.push(player.subscribe(learn));
    if (deps.deviceEvents) {
      const events = deps.deviceEvents;
      events.addEventListener("devicechange", onDeviceChange);
      disposers.push(() => events.removeEventListener("devicechange", onDeviceChange));
    }
    learn(player.getState());
    const stored = await deps.pinnedSources
      .getValue()
      .catch(logFailure("[capture]", "reading the pinned sources", []));
    pinned.value = normalizePinnedSources(stored);
    await Promise.all([state.value.systemCaptureActive ? null : refresh(), loadOutputs()]);
  }

  function close(): void {
    for (const dispose of disposers.splice(0)) dispose();
  }

  return {
    state,
    targets,
    shown,
    loading,
    listError,
    selectedId,
    starting,
    stopping,
    pinned,
    devices,
    nativeStatus,
    outputErrors,
    open,
    close,
    refresh,
    loadOutputs,

    /** Starts capturing the row's target; one start at a time. */
    async choose(targetId: string): Promise<void> {
      if (starting.value) return;
      selectedId.value = targetId;
      starting.value = true;
      try {
        // Looked up at call time: the start may be wrapped after this view was built.
        await player.startSystemCapture(targetId);
      } catch (error) {
        logFailure("[capture]", "starting capture")(error);
      } finally {
        starting.value = false;
      }
    },

    async stop(): Promise<void> {
      if (stopping.value) return;
      stopping.value = true;
      try {
        await player.stopSystemCapture();
      } catch (error) {
        logFailure("[capture]", "stopping capture")(error);
      } finally {
        stopping.value = false;
      }
    },

    isPinned(target: CaptureTarget): boolean {
      return isPinned(target, pinned.value);
    },

    togglePin(target: CaptureTarget): Promise<void> {
      return showAndStore(
        shownSignal(pinned),
        normalizePinnedSources(togglePinned(pinned.value, target)),
        (list) => deps.pinnedSources.setValue(list),
        "[capture]",
        "storing the pinned sources",
      );
    },

    async chooseOutput(id: string | null): Promise<void> {
      try {
        await player.setNativeOutputDevice(id);
      } catch (error) {
        logFailure("[capture]", "choosing the native output device")(error);
      }
      // A refused choice must not stay shown in the select.
      state.value = viewOf(player.getState());
    },

    setVolume(volume: number): void {
      player.setVolume(Math.min(1, Math.max(0, volume)));
    },

    toggleMute(): void {
      player.toggleMute();
    },

    /** The card does not show a refusal: the application may simply not answer. */
    media(control: MediaControl): Promise<void> {
      const sent =
        control === "next"
          ? player.mediaNext()
          : control === "previous"
            ? player.mediaPrevious()
            : player.mediaPlayPause();
      return sent.catch(logFailure("[capture]", `the media command ${control}`));
    },

    seek(seconds: number): Promise<void> {
      return player
        .mediaSeekTo(seconds)
        .catch(logFailure("[capture]", "seeking the captured application"));
    },
  };
}

export type CaptureController = ReturnType<typeof createCaptureController>;
