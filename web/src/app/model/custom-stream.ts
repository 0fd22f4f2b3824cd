/** Web players whose pages are not audio streams; their audio belongs to Tab Audio mode. */
export const WEB_PLAYER_DOMAINS = [
  "youtube.com",
  "youtu.be",
  "spotify.com",
  "soundcloud.com",
  "bandcamp.com",
] as const;

export const STREAM_URL_PLACEHOLDER = "https://example.com/stream.mp3";
export const STATION_NAME_PLACEHOLDER = "Station name";
export const STREAM_URL_HINT =
  "Enter a directly playable streaming audio URL. For YouTube, Spotify, or other web players, use Tab Audio mode instead.";
export const INVALID_URL = "Invalid URL format";
export const WRONG_SCHEME = "URL must start with http:// or https://";
export const webPlayerMessage = (domain: string) =>
  `${domain} links are not supported. Use a directly playable streaming audio URL.`;

export const TESTING_STREAM = "Testing stream...";
export const STREAM_WORKS = "Stream is working!";
export const STREAM_FAILED =
  "Could not connect to stream. Make sure the URL points to a directly playable streaming audio source.";
export const STREAM_TIMED_OUT =
  "Connection timed out. The stream may be offline or the URL may not point to a directly playable audio stream.";

/** The message shown under the address field, or null when the address is acceptable (or empty). */
export function streamAddressError(text: string): string | null {
  const address = text.trim();
  if (address === "") return null;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return INVALID_URL;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return WRONG_SCHEME;
  const host = url.hostname.toLowerCase();
  const domain = WEB_PLAYER_DOMAINS.find((d) => host.includes(d));
  return domain ? webPlayerMessage(domain) : null;
}
