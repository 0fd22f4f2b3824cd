type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

/**
 * Streams reach the effect chain only with CORS headers, which many radio servers never send; the
 * host's loopback relay adds them. Without a relay (no host), the stream is loaded directly.
 */
export function createStreamAddressResolver(
  invoke: Invoke,
): (streamUrl: string) => Promise<string> {
  let base: Promise<string | null> | null = null;
  return async (streamUrl) => {
    if (!/^https?:\/\//i.test(streamUrl)) return streamUrl;
    base ??= invoke<{ baseUrl: string }>("get_stream_relay").then(
      (relay) => relay.baseUrl,
      (error: unknown) => {
        console.warn("[player] stream relay unavailable, loading streams directly:", error);
        base = null;
        return null;
      },
    );
    const relay = await base;
    return relay ? relay + encodeURIComponent(streamUrl) : streamUrl;
  };
}
