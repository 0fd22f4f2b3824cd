// Tokyo Rain's choices for seed 42 (checked against an independent implementation elsewhere).
export const TOKYO_42 = {
  keyToneOffset: 0,
  bassToneOffset: 0,
  drumKitOffset: 2,
  chordIndex: 12,
  melodyIndex: 6,
  drumGrooveIndex: 0,
  bassPatternIndex: 3,
  templateAmbientIds: ["rain-1", "rain-3", "street"],
};
