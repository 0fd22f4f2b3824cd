/** The models' exchange format: a quantised note sequence, sixteenth-note steps. */
export interface ModelNote {
  pitch?: number | null;
  velocity?: number | null;
  quantizedStartStep?: number | null;
  quantizedEndStep?: number | null;
}

export interface QuantizedSequence {
  notes?: ModelNote[] | null;
  quantizationInfo?: { stepsPerQuarter?: number | null } | null;
  totalQuantizedSteps?: number | null;
}

export const STEPS_PER_QUARTER = 4;
export const SIXTEENTHS_PER_BAR = 16;

/** A number the models may leave out (or send as null); protobuf's default for absent is 0. */
export const given = (value: number | null | undefined): value is number =>
  typeof value === "number" && Number.isFinite(value);
