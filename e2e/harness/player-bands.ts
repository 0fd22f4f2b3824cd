import type { HostSession } from "./webdriver";

/**
 * The mean level of the player's analyser bands above 6 kHz. WebKit's analyser smooths once per
 * read, so the level is read repeatedly and only the last reads count.
 */
export const highBandLevel = (host: HostSession) =>
  host.run<number>(`
    let sum = 0, n = 0;
    for (let i = 0; i < 60; i++) {
      const bands = window.__hushwave.player.getFrequencyBands(16);
      if (i >= 50) for (const b of bands.slice(4, 11)) { sum += b; n++; }
      await new Promise((r) => setTimeout(r, 25));
    }
    return sum / n;
  `);

/**
 * Measures the high-band level until `accept` holds or the time is up, and returns the last
 * level. The analyser keeps its last spectrum while no audio reaches it, so right after a resume
 * a single read can show the sound from before the pause; only the settled reads of a whole
 * measurement tell that the source sounds again.
 */
export async function highBandLevelWhen(
  host: HostSession,
  accept: (level: number) => boolean,
  timeoutMs = 15_000,
): Promise<number> {
  const deadline = Date.now() + timeoutMs;
  let level = await highBandLevel(host);
  while (!accept(level) && Date.now() < deadline) level = await highBandLevel(host);
  return level;
}
