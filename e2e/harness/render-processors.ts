/**
 * Page-side script: the cost of each worklet processor in the page's own audio engine, as the
 * extra render time per stereo frame over a plain gain in the same kind of graph. Each processor
 * runs with working (not neutral) parameters. Args: [workletBase, seconds, runs].
 */
export const RENDER_PROCESSORS_SCRIPT = `
  const [base, seconds, runs] = args;
  const rate = 48000;
  const frames = seconds * rate;
  const working = {
    "bitcrusher-processor": { bitDepth: 6, sampleRateReduction: 8 },
    "pitch-wobble-processor": { speed: 2, depth: 10 },
    "stereo-drift-processor": { speed: 0.5, depth: 0.4 },
    "dropout-processor": { frequency: 0.005, duration: 0.05 },
    "slowdown-processor": { rate: 0.8 },
    "vocal-cut-processor": { amount: 0.8 },
    "output-tap-processor": {},
  };
  const render = async (name) => {
    const context = new OfflineAudioContext(2, frames, rate);
    if (name) await context.audioWorklet.addModule(base + name + ".js");
    const buffer = context.createBuffer(2, rate, rate);
    for (let c = 0; c < 2; c++) {
      const data = buffer.getChannelData(c);
      for (let i = 0; i < data.length; i++) data[i] = 0.3 * Math.sin((2 * Math.PI * (220 + 110 * c) * i) / rate);
    }
    const source = new AudioBufferSourceNode(context, { buffer, loop: true });
    let node;
    if (name) {
      node = new AudioWorkletNode(context, name, { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2] });
      for (const [param, value] of Object.entries(working[name])) node.parameters.get(param).value = value;
      if (name === "output-tap-processor") node.port.postMessage({ type: "set-enabled", enabled: true });
    } else {
      node = new GainNode(context);
    }
    source.connect(node).connect(context.destination);
    source.start();
    const started = performance.now();
    await context.startRendering();
    return performance.now() - started;
  };
  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const results = {};
  const baseline = [];
  const names = Object.keys(working);
  for (let run = 0; run < runs; run++) {
    baseline.push(await render(null));
    for (const name of names) (results[name] ??= []).push(await render(name));
  }
  const baseMs = median(baseline);
  return {
    frames,
    baselineNsPerFrame: (baseMs * 1e6) / frames,
    processors: names.map((name) => {
      const ms = median(results[name]);
      return { name, nsPerFrame: ((ms - baseMs) * 1e6) / frames, ratio: ms / baseMs };
    }),
  };
`;

export interface ProcessorCosts {
  frames: number;
  baselineNsPerFrame: number;
  processors: { name: string; nsPerFrame: number; ratio: number }[];
}

export function formatProcessorCosts(engine: string, costs: ProcessorCosts): string {
  const lines = [
    `${engine}: worklet processors at 48 kHz, extra ns per stereo frame over a plain gain (median):`,
    `  baseline graph: ${costs.baselineNsPerFrame.toFixed(1)} ns/frame`,
  ];
  for (const p of costs.processors) {
    lines.push(
      `  ${p.name.padEnd(24)} ${p.nsPerFrame.toFixed(1).padStart(7)} ns/frame  (${p.ratio.toFixed(2)}x the baseline render; target < 20 ns)`,
    );
  }
  return lines.join("\n");
}
