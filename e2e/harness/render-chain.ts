/**
 * Page-side script: renders `seconds` of a two-tone source through a fresh engine in an
 * OfflineAudioContext (every effect on when `allOn`), or through a plain gain as a baseline.
 * Returns the render time and the output's RMS. Runs with window.__hushwave installed.
 */
export const RENDER_CHAIN_SCRIPT = `
  const [seconds, mode] = args;
  const { AudioEngine, normalize } = window.__hushwave;
  const rate = 48000;
  const context = new OfflineAudioContext(2, Math.round(seconds * rate), rate);
  const source = context.createOscillator();
  source.frequency.value = 440;
  const second = context.createOscillator();
  second.frequency.value = 3000;
  const mix = context.createGain();
  mix.gain.value = 0.4;
  source.connect(mix);
  second.connect(mix);
  let engine = null;
  if (mode === "baseline") {
    const gain = context.createGain();
    mix.connect(gain).connect(context.destination);
  } else {
    engine = new AudioEngine({ createContext: () => context, crackleSamplePath: null });
    await engine.init();
    engine.connectNode(mix);
    const on = {};
    for (const key of ["lowPass", "highPass", "tapeSaturation", "reverb", "bitcrusher", "chorus", "vinylCrackle",
      "pitchWobble", "stereoDrift", "dropout", "slowdown", "vocalCut"]) on[key] = { enabled: true, intensity: 60 };
    engine.setEffects(normalize(on));
    engine.setSourceActive(true);
  }
  source.start();
  second.start();
  const started = performance.now();
  const rendered = await context.startRendering();
  const ms = performance.now() - started;
  let sum = 0;
  const left = rendered.getChannelData(0);
  for (let i = 0; i < left.length; i++) sum += left[i] * left[i];
  return { ms, rms: Math.sqrt(sum / left.length), frames: left.length };
`;
