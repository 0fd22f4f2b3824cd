import { ambienceLayer, ambiencePath } from "../sample-library";

export const LAYER_LOAD_GIVE_UP_MS = 6000;
export const LAYER_FADE_SECONDS = 1.5;
/** Release after fading out, a little after the fade has ended. */
export const LAYER_RELEASE_MS = 2000;

/** A looping player of one ambience file at its own volume. */
export interface LayerPlayer {
  start(): void;
  stop(): void;
  setVolume(db: number): void;
  dispose(): void;
}

/** The gain a layer fades through, connected to the manager's output. */
export interface LayerGain {
  rampTo(value: number, seconds: number): void;
  dispose(): void;
}

export interface LayerBackend {
  /** Loads a library path as a looping player; rejects on any failure. */
  loadPlayer(path: string, volumeDb: number): Promise<LayerPlayer>;
  /** A new gain at 0 into the output, with `player` connected to it. */
  createGain(player: LayerPlayer): LayerGain;
  after(ms: number, run: () => void): void;
  random(): number;
}

interface Playing {
  player: LayerPlayer;
  gain: LayerGain;
}

/** The generator's own ambience layers, at most one player per layer. */
export class AmbienceLayers {
  private readonly playing = new Map<string, Playing>();
  /** Loads under way; a toggle meanwhile cancels the one for that layer. */
  private readonly loading = new Map<string, { cancelled: boolean }>();

  constructor(private readonly backend: LayerBackend) {}

  async toggle(id: string): Promise<boolean> {
    if (this.playing.has(id)) {
      this.fadeOut(id);
      return false;
    }
    const pending = this.loading.get(id);
    if (pending) {
      pending.cancelled = true;
      this.loading.delete(id);
      return false;
    }
    const layer = ambienceLayer(id);
    if (!layer || layer.files.length === 0) return false;
    const file = layer.files[Math.floor(this.backend.random() * layer.files.length)] as string;
    const ticket = { cancelled: false };
    this.loading.set(id, ticket);
    let player: LayerPlayer;
    try {
      player = await this.withGiveUp(this.backend.loadPlayer(ambiencePath(file), layer.levelDb));
    } catch {
      if (this.loading.get(id) === ticket) this.loading.delete(id);
      return false;
    }
    if (ticket.cancelled) {
      release(player);
      return false;
    }
    this.loading.delete(id);
    const gain = this.backend.createGain(player);
    try {
      player.start();
    } catch {
      release(player, gain);
      return false;
    }
    gain.rampTo(1, LAYER_FADE_SECONDS);
    this.playing.set(id, { player, gain });
    return true;
  }

  isActive(id: string): boolean {
    return this.playing.has(id);
  }

  setVolume(id: string, db: number): void {
    try {
      this.playing.get(id)?.player.setVolume(db);
    } catch {
      // A player being released takes no volume.
    }
  }

  /** Immediate, without a fade. */
  stop(id: string): void {
    const entry = this.playing.get(id);
    this.cancelLoad(id);
    if (!entry) return;
    this.playing.delete(id);
    release(entry.player, entry.gain);
  }

  stopAll(): void {
    for (const id of [...this.loading.keys()]) this.cancelLoad(id);
    for (const id of [...this.playing.keys()]) this.stop(id);
  }

  activeIds(): string[] {
    return [...this.playing.keys()];
  }

  private cancelLoad(id: string): void {
    const ticket = this.loading.get(id);
    if (ticket) ticket.cancelled = true;
    this.loading.delete(id);
  }

  private fadeOut(id: string): void {
    const entry = this.playing.get(id);
    if (!entry) return;
    this.playing.delete(id);
    try {
      entry.gain.rampTo(0, LAYER_FADE_SECONDS);
    } catch {
      // Released below either way.
    }
    this.backend.after(LAYER_RELEASE_MS, () => release(entry.player, entry.gain));
  }

  private withGiveUp(work: Promise<LayerPlayer>): Promise<LayerPlayer> {
    return new Promise<LayerPlayer>((resolve, reject) => {
      let settled = false;
      this.backend.after(LAYER_LOAD_GIVE_UP_MS, () => {
        if (settled) return;
        settled = true;
        reject(new Error("ambience layer not loaded in time"));
        // A load that still arrives is released unheard.
        work.then((late) => release(late)).catch(() => {});
      });
      work.then(
        (value) => {
          if (settled) return;
          settled = true;
          resolve(value);
        },
        (error: unknown) => {
          if (settled) return;
          settled = true;
          reject(error);
        },
      );
    });
  }
}

function release(player: LayerPlayer, gain?: LayerGain): void {
  try {
    player.stop();
  } catch {
    // Not running.
  }
  try {
    player.dispose();
  } catch {
    // Already released.
  }
  try {
    gain?.dispose();
  } catch {
    // Already released.
  }
}
