import type { GeneratorEngine } from "../engine/engine-types";
import { seededRandom } from "../random";
import { GENRE_AMBIENCE } from "../sample-library";

export const SIMPLE_AMBIENCE_DB = -14;

/** The layer a seed picks: from the template's ids when it brings any, else the genre's list. */
export function pickAmbienceLayer(
  genre: string,
  seed: number,
  templateIds: readonly string[] | null,
): string {
  const candidates =
    templateIds && templateIds.length > 0
      ? templateIds
      : (GENRE_AMBIENCE[genre as keyof typeof GENRE_AMBIENCE] ?? ["rain"]);
  const g = seededRandom(seed * 7919);
  const chosen = candidates[Math.floor(g() * candidates.length)] ?? "rain";
  // Template ids name a file of a layer ("rain-1"); the generator plays whole layers.
  return chosen.split("-")[0] || "rain";
}

type AmbienceEngine = Pick<
  GeneratorEngine,
  "toggleAmbient" | "isAmbientActive" | "setAmbientVolume"
>;

/** The one ambience layer simple mode keeps under the music. */
export class SimpleAmbience {
  private current: string | null = null;

  /**
   * Makes `id` the playing layer at −14 dB. `stillWanted` is asked after each wait: a stop or a
   * mode switch during a slow load must not leave a layer playing.
   */
  async arm(engine: AmbienceEngine, id: string, stillWanted: () => boolean): Promise<void> {
    if (this.current === id && engine.isAmbientActive(id)) return;
    const previous = this.current;
    if (previous !== null && previous !== id && engine.isAmbientActive(previous)) {
      await engine.toggleAmbient(previous);
    }
    this.current = id;
    if (!engine.isAmbientActive(id)) await engine.toggleAmbient(id);
    if (!stillWanted() || this.current !== id) {
      if (this.current === id) this.current = null;
      if (engine.isAmbientActive(id)) await engine.toggleAmbient(id);
      return;
    }
    engine.setAmbientVolume(id, SIMPLE_AMBIENCE_DB);
  }

  switchOff(engine: AmbienceEngine | null): void {
    const id = this.current;
    this.current = null;
    if (id !== null && engine?.isAmbientActive(id)) void engine.toggleAmbient(id);
  }

  /** The engine's stop has already silenced every layer. */
  forget(): void {
    this.current = null;
  }

  get layer(): string | null {
    return this.current;
  }
}
