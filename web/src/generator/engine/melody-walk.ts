import { midiOf, noteName } from "../pitch";

const OFFSETS = [-5, -3, -1, 0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19] as const;
const WEIGHTS = [0.1, 0.3, 0.2, 0.15, 0.15, 0.025, 0.025, 0.05] as const;
const START = 7;

export interface WalkNote {
  note: string;
  duration: "2n";
  velocity: number;
}

/** The simple mode's improvised melody: a weighted walk on a 15-note scale around octave 5. */
export class MelodyWalk {
  private scale: number[] = [];
  private position = START;

  constructor(
    root: string,
    private readonly random: () => number = Math.random,
  ) {
    this.rekey(root);
  }

  /** A new key root; the walk keeps its place on the scale. */
  rekey(root: string): void {
    const base = midiOf(`${root}5`);
    this.scale = OFFSETS.map((offset) => base + offset);
    this.position = Math.min(Math.max(this.position, 0), this.scale.length - 1);
  }

  get currentPosition(): number {
    return this.position;
  }

  get pitches(): readonly string[] {
    return this.scale.map(noteName);
  }

  /** A note, or null for a rest, with density p the chance of playing. */
  next(p: number): WalkNote | null {
    if (this.random() >= p) return null;
    const down = Math.min(this.position, 7) + 1;
    const up = Math.min(15 - this.position, 7);
    const canDown = down > 1;
    const canUp = up > 1;
    let goDown: boolean;
    if (canDown && canUp) goDown = this.random() > 0.5;
    else goDown = canDown;
    if (!canDown && !canUp) return null;
    const move = chooseMove(WEIGHTS.slice(0, goDown ? down : up), this.random());
    const target = goDown ? this.position - move : this.position + move;
    if (target < 0 || target >= this.scale.length) return null;
    this.position = target;
    const pitch = this.scale[target] as number;
    return { note: noteName(pitch), duration: "2n", velocity: 0.4 + 0.15 * this.random() };
  }
}

/** First move whose cumulative weight is not below the draw; the last when none. */
export function chooseMove(weights: readonly number[], draw: number): number {
  const total = weights.reduce((sum, w) => sum + w, 0);
  let cumulative = 0;
  for (let i = 0; i < weights.length; i++) {
    cumulative += (weights[i] as number) / total;
    if (cumulative >= draw) return i;
  }
  return weights.length - 1;
}
