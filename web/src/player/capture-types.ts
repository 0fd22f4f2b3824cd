/** One entry of `list_capture_targets`: the whole system or an application playing sound. */
export interface CaptureTarget {
  id: string;
  kind: "system" | "application";
  name: string;
  bundleId: string | null;
  processId: number | null;
  isCurrentProcess: boolean;
  iconBase64: string | null;
}

/** One entry of `list_native_output_devices`, default device first. */
export interface NativeOutputDevice {
  id: string;
  name: string;
  isDefault: boolean;
}

/** `get_native_output_routing_status`. */
export interface NativeOutputRoutingStatus {
  backend: string;
  available: boolean;
  defaultDeviceName: string | null;
  deviceCount: number;
  reason: string | null;
}

/** An audio output the web runtime itself exposes. */
export interface OutputDevice {
  id: string;
  label: string;
  isDefault: boolean;
}

/** `get_capture_status`. */
export interface CaptureStatus {
  running: boolean;
  backend: string;
  sampleRate: number | null;
  channels: number | null;
  targetId: string | null;
  target: string | null;
  targetBundleId: string | null;
}

/** `start_native_output_playback` and `get_native_output_playback_status`. */
export interface NativeOutputPlaybackStatus {
  running: boolean;
  backend: string;
  deviceId: string | null;
  deviceName: string | null;
  sampleRate: number | null;
  channels: number | null;
  sampleFormat: string | null;
  bufferedFrames: number;
  underruns: number;
  droppedFrames: number;
  reason: string | null;
}
