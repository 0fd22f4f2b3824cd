import { logFailure } from "../log/log-failure";
import type { StorageItem } from "../storage";
import type { NativeOutputDevice, NativeOutputRoutingStatus } from "./capture-types";
import type { PlayerHost } from "./player-host";
import type { PlayerStore } from "./player-store";

export interface NativeOutputDeps {
  store: PlayerStore;
  host: PlayerHost;
  /** `local:nativeOutputDevice`. */
  item: StorageItem<string | null>;
  /** Moves a running native playback to the device; nothing when no capture runs. */
  moveNativePlayback(deviceId: string | null): Promise<void>;
}

const deviceIdOf = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : null;

/**
 * The web view cannot choose its own output here, so the user's device choice is native
 * playback's. It outlives the window, and every capture start plays to it.
 */
export function createNativeOutput(deps: NativeOutputDeps) {
  const { store, host, item } = deps;
  let chosen = false;

  // A choice made while the stored one is still being read wins over it.
  const loaded = item.getValue().then(
    (stored) => {
      const deviceId = deviceIdOf(stored);
      if (!chosen && deviceId !== store.getState().nativeOutputDeviceId) {
        store.patch({ nativeOutputDeviceId: deviceId });
      }
    },
    logFailure("[player]", "reading the native output device"),
  );

  return {
    listNativeOutputDevices: () => host.invoke<NativeOutputDevice[]>("list_native_output_devices"),

    getNativeOutputRoutingStatus: () =>
      host.invoke<NativeOutputRoutingStatus>("get_native_output_routing_status"),

    async setNativeOutputDevice(id: string | null): Promise<void> {
      chosen = true;
      const deviceId = deviceIdOf(id);
      store.patch({ nativeOutputDeviceId: deviceId });
      await item
        .setValue(deviceId)
        .catch(logFailure("[player]", "storing the native output device"));
      await deps.moveNativePlayback(deviceId);
    },

    /** The device a capture start plays to, once the stored choice is known. */
    async deviceId(): Promise<string | null> {
      await loaded;
      return store.getState().nativeOutputDeviceId;
    },
  };
}

export type NativeOutput = ReturnType<typeof createNativeOutput>;
