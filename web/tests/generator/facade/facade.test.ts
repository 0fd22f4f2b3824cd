import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createGeneratorFacade } from "../../../src/generator/facade/facade";
import { pickAmbienceLayer } from "../../../src/generator/facade/simple-ambience";
import { barMs } from "../../../src/generator/facade/simple-progression";
import type { Pattern } from "../../../src/generator/pattern-types";
import { engineModule, fakeEngine } from "./fake-engine";

const MAX_PROGRESSION_MS = (bpm: number) => 49 * barMs(bpm);

function setup(fail: { start?: boolean; regenerate?: boolean } = {}, random = () => 0.5) {
  const fake = fakeEngine(fail);
  const loadEngine = vi.fn(engineModule(fake.engine));
  const facade = createGeneratorFacade({ externalEffects: true }, { loadEngine, random });
  return { ...fake, facade, loadEngine };
}

const lastOf = (patterns: Pattern[]) => patterns.at(-1) as Pattern;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the generator facade", () => {
  it("loads the engine module on the first play only", async () => {
    const { facade, loadEngine } = setup();
    expect(facade.getAudioContext()).toBeNull();
    expect(loadEngine).not.toHaveBeenCalled();
    await facade.play("chillhop", 1, 75);
    await facade.play("chillhop", 2, 75);
    expect(loadEngine).toHaveBeenCalledTimes(1);
    expect(facade.getAudioContext()).not.toBeNull();
  });

  it("keeps the music off the speakers until the player's stream takes it", async () => {
    const { facade, calls } = setup();
    const outputs = () => calls.filter((c) => c.op === "connectOutput").map((c) => c.args[0]);
    await facade.play("chillhop", 1, 75);
    const destination = { kind: "stream destination" } as unknown as AudioNode;
    facade.connectOutput(destination);
    facade.connectOutput(null);
    const parked = { kind: "unconnected gain" };
    expect(outputs()).toEqual([parked, destination, parked]);
  });

  it("hands the engine its sample base and models when it makes it", async () => {
    const fake = fakeEngine();
    const made: unknown[] = [];
    const bases: string[] = [];
    const models = {} as never;
    const facade = createGeneratorFacade(
      { externalEffects: true },
      {
        sampleBase: "https://samples.example/",
        models,
        loadEngine: async () => ({
          createGeneratorEngine: (options) => {
            made.push(options);
            return fake.engine;
          },
          setSampleBase: (base) => void bases.push(base),
        }),
      },
    );
    await facade.play("chillhop", 1, 75);
    expect(made).toEqual([{ sampleBase: "https://samples.example/", models }]);
    expect(bases).toEqual(["https://samples.example/"]);
  });

  it.each([
    ["start", "play"],
    ["regenerate", "regenerate"],
  ] as const)("a failed engine %s rejects %s and leaves playing false", async (step, op) => {
    const { facade } = setup({ [step]: true });
    if (op === "regenerate") {
      await expect(facade.regenerate(4)).rejects.toThrow("regenerate refused");
    } else {
      await expect(facade.play("lofi-hiphop", 4, 80)).rejects.toThrow("no audio device");
    }
    expect(facade.getState().playing).toBe(false);
  });

  it("a play that fails after a playing one leaves the facade stopped", async () => {
    const fake = fakeEngine();
    const facade = createGeneratorFacade(
      { externalEffects: true },
      { loadEngine: engineModule(fake.engine) },
    );
    await facade.play("chillhop", 1, 75);
    fake.engine.start = async () => {
      throw new Error("device gone");
    };
    await expect(facade.play("chillhop", 2, 75)).rejects.toThrow("device gone");
    expect(facade.getState().playing).toBe(false);
  });

  it("a regenerate keeps the genre and tempo of the play whatever the options say", async () => {
    const { facade, patterns } = setup();
    await facade.play("jazz-cafe", 10, 85);
    const sneaky = { genre: "vaporwave", bpm: 140, chordIndex: 1 } as never;
    await facade.regenerate(11, sneaky);
    expect(lastOf(patterns)).toMatchObject({ seed: 11, genre: "jazz-cafe", bpm: 85 });
    expect(facade.getState()).toMatchObject({ seed: 11, genre: "jazz-cafe", bpm: 85 });
  });

  it("plays with neutral sound parameters before the mode's character", async () => {
    const { facade, ops } = setup();
    await facade.setSimpleMode(false);
    await facade.play("chillhop", 3, 75);
    expect(ops("setEffects")[0]?.args[0]).toEqual({
      filterCutoff: 1,
      reverb: 0,
      vinyl: 0,
      wobble: 0,
      crush: 0,
      hiss: 0,
    });
    expect(facade.getState().effectMode).toBe("bypassed");
  });

  it("turning stream mode on in simple mode changes nothing, not even the flag", async () => {
    const { facade, calls } = setup();
    await facade.play("chillhop", 5, 75);
    const listener = vi.fn();
    facade.subscribe(listener);
    const before = calls.length;
    facade.setStreamMode(true);
    expect(facade.getState().streamMode).toBe(false);
    expect(listener).not.toHaveBeenCalled();
    expect(calls.length).toBe(before);
  });

  it("switching simple mode off and on regenerates with the same seed and drops stream mode", async () => {
    const { facade, patterns } = setup();
    await facade.play("lofi-hiphop", 42, 80);
    expect(lastOf(patterns).simple).toBe(true);

    facade.setSimpleMode(false);
    await vi.waitFor(() => expect(lastOf(patterns).simple).toBe(false));
    expect(lastOf(patterns).seed).toBe(42);
    facade.setStreamMode(true);
    expect(facade.getState().streamMode).toBe(true);

    facade.setSimpleMode(true);
    await vi.waitFor(() => expect(lastOf(patterns).simple).toBe(true));
    expect(lastOf(patterns).seed).toBe(42);
    expect(facade.getState()).toMatchObject({ simpleMode: true, streamMode: false, playing: true });
  });

  it("in simple mode the bass is 0 and one ambience layer plays at −14 dB, after play and after a progression", async () => {
    const { facade, ambient, ops, patterns } = setup({}, () => 0);
    await facade.play("chillhop", 7, 90);
    await vi.waitFor(() => expect(ambient.size).toBe(1));
    const first = pickAmbienceLayer("chillhop", 7, null);
    expect([...ambient]).toEqual([[first, -14]]);
    expect(facade.getState().mixerLevels.bass).toBe(0);

    facade.setMixerLevels({ bass: 0.8 });
    // r = 0: the shortest wait, 16 bars.
    await vi.advanceTimersByTimeAsync(16 * barMs(90));
    expect(ops("softRegenerate")).toHaveLength(1);
    expect(lastOf(patterns)).toMatchObject({ seed: 0, genre: "chillhop", bpm: 90, simple: true });
    expect(facade.getState().seed).toBe(0);
    expect(facade.getState().mixerLevels.bass).toBe(0);
    const next = pickAmbienceLayer("chillhop", 0, null);
    await vi.waitFor(() => expect([...ambient]).toEqual([[next, -14]]));
  });

  it("in full mode no simple ambience layer plays, and the layer of simple mode is switched off", async () => {
    const { facade, ambient } = setup();
    await facade.play("vaporwave", 8, 70);
    await vi.waitFor(() => expect(ambient.size).toBe(1));
    facade.setSimpleMode(false);
    await vi.waitFor(() => expect(ambient.size).toBe(0));
    await facade.play("vaporwave", 9, 70);
    await vi.advanceTimersByTimeAsync(1000);
    expect(ambient.size).toBe(0);
    expect(facade.ambienceLayer).toBeNull();
  });

  it("a stop while the ambience layer is still loading leaves no layer playing", async () => {
    const { facade, engine, ambient } = setup();
    const toggle = engine.toggleAmbient.bind(engine);
    let loaded: () => void = () => {};
    engine.toggleAmbient = async (id) => {
      if (!ambient.has(id)) await new Promise<void>((resolve) => (loaded = resolve));
      return toggle(id);
    };
    await facade.play("chillhop", 3, 75);
    facade.stop();
    loaded();
    await vi.waitFor(() => expect(facade.ambienceLayer).toBeNull());
    await vi.advanceTimersByTimeAsync(100);
    expect(ambient.size).toBe(0);
  });

  it("a template's ambience ids choose the layer, cut at their first dash", async () => {
    const { facade, ambient } = setup();
    await facade.play("chillhop", 3, 75, { templateAmbientIds: ["fire-2"] });
    await vi.waitFor(() => expect([...ambient.keys()]).toEqual(["fire"]));
  });

  it.each([
    ["stop", (f: ReturnType<typeof setup>["facade"]) => f.stop()],
    ["full mode", (f: ReturnType<typeof setup>["facade"]) => f.setSimpleMode(false)],
  ])("the simple progression never fires after %s", async (_name, leave) => {
    const { facade, ops } = setup({}, () => 0.99);
    await facade.play("chillhop", 5, 75);
    leave(facade);
    await vi.advanceTimersByTimeAsync(3 * MAX_PROGRESSION_MS(75));
    expect(ops("softRegenerate")).toHaveLength(0);
  });

  it("stop silences the engine, forgets the Pattern and notifies a stopped state", async () => {
    const { facade, ops } = setup();
    await facade.play("chillhop", 5, 75);
    const seen: boolean[] = [];
    facade.subscribe((state) => seen.push(state.playing));
    facade.stop();
    expect(ops("stop")).toHaveLength(1);
    expect(seen).toEqual([false]);
    expect(facade.getState().instrumentInfo).toBeNull();
  });

  it("stream mode in full mode mutates while playing and stops with the facade", async () => {
    const { facade, calls } = setup();
    facade.setSimpleMode(false);
    await facade.play("lofi-hiphop", 12, 80);
    facade.setStreamMode(true);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    const mutating = (c: { op: string }) => c.op.startsWith("replace") || c.op === "setEffects";
    const during = calls.filter(mutating).length;
    expect(during).toBeGreaterThan(5);
    facade.stop();
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(calls.filter(mutating).length).toBe(during);
  });
});
