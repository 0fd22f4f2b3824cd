export interface RoutingCapabilities {
  supported: boolean;
  canPrompt: boolean;
  reason: string | null;
}

/** What this runtime allows for choosing the web view's own output device. */
export function routingCapabilities(scope: typeof globalThis = globalThis): RoutingCapabilities {
  const mediaDevices = (scope.navigator as Navigator | undefined)?.mediaDevices;
  const canEnumerate = typeof mediaDevices?.enumerateDevices === "function";
  const contextClass = (scope as { AudioContext?: { prototype: object } }).AudioContext;
  const hasSinkId = !!contextClass && "setSinkId" in contextClass.prototype;
  const canPrompt =
    typeof (mediaDevices as { selectAudioOutput?: unknown } | undefined)?.selectAudioOutput ===
    "function";
  const supported = canEnumerate && hasSinkId;
  let reason: string | null = null;
  if (!supported) {
    if (!canEnumerate)
      reason = "Audio device enumeration is not available in this desktop runtime.";
    else if (!hasSinkId)
      reason = "Processed audio follows the system default output in this desktop runtime.";
    else reason = "Output routing is unavailable.";
  }
  return { supported, canPrompt, reason };
}
