/**
 * Page-side scripts that play a stream through the engine, or through the bare floor graph, in
 * whichever browser runs them: the app's WebKitGTK page (its automation hooks) or the Chromium
 * harness page (our modules imported from the dev server). Each takes its arguments as `args`.
 */

/** The engine's modules, from the app's hooks or imported. */
const LIBRARY = `
  const hooks = window.__hushwave;
  const lib = hooks
    ? { AudioEngine: hooks.AudioEngine, defaults: hooks.defaultEffectSettings, presets: hooks.BUILT_IN_PRESETS, order: hooks.APPLY_ORDER }
    : await (async () => {
        const [engine, settings, presets, registry] = await Promise.all([
          load('/src/engine/audio-engine.ts'), load('/src/constants/effect-settings.ts'),
          load('/src/constants/presets.ts'), load('/src/effects/registry.ts')]);
        return { AudioEngine: engine.AudioEngine, defaults: settings.defaultEffectSettings, presets: presets.BUILT_IN_PRESETS, order: registry.APPLY_ORDER };
      })();`;

/**
 * args: [streamUrl, graph] with graph "floor" (<audio> → MediaElementSource → destination, at the
 * engine's rate) or "engine" (the player's engine, every effect off). Resolves once it plays.
 */
export const START_RADIO = `
  const [url, graph] = args;
  ${LIBRARY}
  const element = new Audio();
  element.crossOrigin = 'anonymous';
  element.src = url;
  const bench = { element, lib };
  if (graph === 'floor') {
    bench.context = new AudioContext({ sampleRate: 48000 });
    bench.context.createMediaElementSource(element).connect(bench.context.destination);
  } else {
    bench.engine = new lib.AudioEngine();
    await bench.engine.init(element);
    bench.engine.setSourceActive(true);
  }
  window.__radioBench = bench;
  await element.play();
  const start = performance.now();
  while (element.currentTime < 0.5) {
    if (performance.now() - start > 15000) throw new Error('the stream did not start');
    await new Promise((r) => setTimeout(r, 50));
  }
  return graph;`;

/** args: [what]: "off", "all", a preset id, or a unit key alone (with its default intensity). */
export const SET_EFFECTS = `
  const [what] = args;
  const { engine, lib } = window.__radioBench;
  let settings = lib.defaults();
  if (what === 'all' || lib.order.includes(what)) {
    for (const key of lib.order) settings[key].enabled = what === 'all' || key === what;
  } else if (what !== 'off') {
    const preset = lib.presets.find((p) => p.id === what);
    if (!preset) throw new Error('no preset ' + what);
    settings = JSON.parse(JSON.stringify(preset.settings));
  }
  engine.setEffects(settings);
  return lib.order.filter((key) => settings[key].enabled);`;

/** The unit keys in chain order. */
export const UNIT_KEYS = `${LIBRARY} return [...lib.order];`;

export const STOP_RADIO = `
  const bench = window.__radioBench;
  if (!bench) return false;
  bench.element.pause();
  bench.element.removeAttribute('src');
  bench.element.load();
  bench.engine?.destroy();
  await bench.context?.close();
  window.__radioBench = undefined;
  return true;`;
