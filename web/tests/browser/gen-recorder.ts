// Page-side helper, loaded with window.load("/tests/browser/gen-recorder.ts"): records the peak of
// every render quantum that reaches a node on the engine's own context.

const SOURCE = `registerProcessor("gen-recorder", class extends AudioWorkletProcessor {
  process(inputs) {
    let peak = 0;
    for (const channel of inputs[0] ?? []) for (const v of channel) peak = Math.max(peak, Math.abs(v));
    this.port.postMessage([currentTime, peak]);
    return true;
  }
});`;

export interface Recorder {
  node: AudioNode;
  /** [context time, peak] of every quantum so far. */
  blocks: [number, number][];
  lastTime(): number;
  /** Loudest quantum in (from, to]. */
  peakBetween(from: number, to: number): number;
}

export async function attachRecorder(context: AudioContext): Promise<Recorder> {
  await context.audioWorklet.addModule(
    URL.createObjectURL(new Blob([SOURCE], { type: "text/javascript" })),
  );
  const node = new AudioWorkletNode(context, "gen-recorder");
  node.connect(new GainNode(context, { gain: 0 })).connect(context.destination);
  const blocks: [number, number][] = [];
  node.port.onmessage = (event: MessageEvent<[number, number]>) => blocks.push(event.data);
  return {
    node,
    blocks,
    lastTime: () => blocks.at(-1)?.[0] ?? 0,
    peakBetween: (from, to) =>
      Math.max(0, ...blocks.filter(([t]) => t > from && t <= to).map(([, p]) => p)),
  };
}

/** Polls until the condition holds; rejects with `what` after the limit. */
export async function until(condition: () => boolean, what: string, limitMs = 30_000) {
  const started = performance.now();
  while (!condition()) {
    if (performance.now() - started > limitMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/**
 * Onset times in (from, to]: the level (loudest quantum of the last 40 ms, as a kick's low cycle
 * dips inside one quantum) rises above half the window's loudest after resting below a quarter of
 * it, so a window that begins inside a hit does not count that hit.
 */
export function onsetsBetween(blocks: [number, number][], from: number, to: number): number[] {
  const inside = blocks.filter(([t]) => t > from && t <= to);
  const loudest = Math.max(0, ...inside.map(([, p]) => p));
  const onsets: number[] = [];
  let armed = false;
  inside.forEach(([t], i) => {
    let level = 0;
    for (let j = i; j >= 0 && t - (inside[j]?.[0] ?? 0) < 0.04; j--) {
      level = Math.max(level, inside[j]?.[1] ?? 0);
    }
    if (armed && level > 0.5 * loudest) {
      onsets.push(t);
      armed = false;
    } else if (level < 0.25 * loudest) {
      armed = true;
    }
  });
  return onsets;
}
