import type { Random } from "../random";

export const MIN_PROGRESSION_BARS = 16;
/** 16 + floor(33 · r) bars: 16 to 48. */
const PROGRESSION_SPREAD = 33;

export const barMs = (bpm: number): number => (60000 / bpm) * 4;

/** One pending step of simple mode's drift to a new key; at most one is armed at a time. */
export class SimpleProgression {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly random: Random) {}

  /** Arms the next step after 16 to 48 bars; `fire` gets a fresh seed 0..99999. */
  schedule(bpm: number, fire: (seed: number) => void): void {
    this.cancel();
    const bars = MIN_PROGRESSION_BARS + Math.floor(PROGRESSION_SPREAD * this.random());
    this.timer = setTimeout(() => {
      this.timer = null;
      fire(Math.floor(100000 * this.random()));
    }, bars * barMs(bpm));
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  get armed(): boolean {
    return this.timer !== null;
  }
}
