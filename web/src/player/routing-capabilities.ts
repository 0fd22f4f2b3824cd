export interface RoutingCapabilities {
  supported: boolean;
  canPrompt: boolean;
  reason: string | null;
}

export const NO_ENUMERATION = "Audio device enumeration is not available in this desktop runtime.";
export const NO_SINK_ID =
  "Processed audio follows the system default output in this desktop runtime.";
export const ROUTING_UNAVAILABLE = "Output routing is unavailable.";

/** The runtime's device list and picker, where it has them. */
export function mediaDevicesOf(scope: typeof globalThis): MediaDevices | undefined {
  return (scope.navigator as Navigator | undefined)?.mediaDevices;
}

/** What this runtime allows for choosing the web view's own output device. */
export function routingCapabilities(scope: typeof globalThis = globalThis): RoutingCapabilities {
  const mediaDevices = mediaDevicesOf(scope);
  const canEnumerate = typeof mediaDevices?.enumerateDevices === "function";
  const contextClass = (scope as { AudioContext?: { prototype: { setSinkId?: unknown } } })
    .AudioContext;
  // WebKitGTK has no setSinkId: routing must not be offered there, whatever else it lists.
  const hasSinkId = typeof contextClass?.prototype.setSinkId === "function";
  const canPrompt =
    typeof (mediaDevices as { selectAudioOutput?: unknown } | undefined)?.selectAudioOutput ===
    "function";
  const supported = canEnumerate && hasSinkId;
  let reason: string | null = null;
  if (!supported) {
    if (!canEnumerate) reason = NO_ENUMERATION;
    else if (!hasSinkId) reason = NO_SINK_ID;
    else reason = ROUTING_UNAVAILABLE;
  }
  return { supported, canPrompt, reason };
}
