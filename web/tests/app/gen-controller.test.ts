import { describe, expect, it } from "vitest";
import { createGenController, FALLBACK_ERROR } from "../../src/app/controllers/gen";
import { normalize } from "../../src/constants/effect-settings";
import { defaultGenState, saveGenState } from "../../src/generator/gen-state";
import type { GeneratorMessage } from "../../src/generator/messages";
import { listSavedSeeds, saveSeed } from "../../src/generator/saved-seeds";
import { TOKYO_42 } from "../generator/tokyo-rain-42";
import { useMemoryStorage } from "../storage/memory-storage";

const storage = useMemoryStorage();

/** Records what the view sends; a message of type `fail` is refused with `error`. */
function harness(fail?: { type: string; error: unknown }, draws: number[] = []) {
  const sent: GeneratorMessage[] = [];
  const gen = createGenController({
    send: async (message) => {
      sent.push(message);
      if (message.type === fail?.type) throw fail.error;
    },
    random: () => draws.shift() ?? 0,
  });
  return { gen, sent, types: () => sent.map((m) => m.type) };
}

describe("the Gen view's controller", () => {
  it("plays the stored seed with the template's tempo and choices, then applies mixer and effects", async () => {
    await saveGenState(defaultGenState(42));
    const { gen, sent, types } = harness();
    await gen.open();
    await gen.play();
    expect(sent[0]).toEqual({
      type: "PLAY_GEN",
      genre: "chillhop",
      seed: 42,
      bpm: 75,
      options: TOKYO_42,
    });
    expect(types()).toEqual(["PLAY_GEN", "SET_GEN_MIXER", "SET_GEN_EFFECTS"]);
    expect(gen.player.value).toMatchObject({ playing: true, seed: 42, bpm: 75 });
    expect(gen.error.value).toBeNull();
  });

  it.each([
    [new Error("Audio output is busy"), "Audio output is busy"],
    ["not an error", FALLBACK_ERROR],
  ])("shows why a refused start failed (%j) and does not claim to play", async (error, text) => {
    const { gen, types } = harness({ type: "PLAY_GEN", error });
    await gen.open();
    await gen.play();
    expect(gen.error.value).toBe(text);
    expect(gen.player.value.playing).toBe(false);
    expect(gen.pending.value).toBe(false);
    expect(types()).toEqual(["PLAY_GEN"]);
  });

  it("plays a saved seed with its own template and settings and marks it played", async () => {
    const jazz = normalize({ reverb: { enabled: true, intensity: 61 } });
    await saveSeed(
      {
        ...defaultGenState(7),
        templateId: "midnight-study",
        genre: "lofi-hiphop",
        streamMode: true,
        effectSettings: jazz,
        mixerLevels: { ...defaultGenState(7).mixerLevels, drums: 0.3 },
      },
      null,
      1000,
    );
    const { gen, sent } = harness();
    await gen.open();
    const [entry] = gen.saved.value;
    expect(entry?.name).toBe("Midnight Study 7");
    await gen.playSaved(entry!);
    expect(sent).toEqual([
      {
        type: "PLAY_GEN",
        genre: "lofi-hiphop",
        seed: 7,
        bpm: 75,
        options: {
          keyToneOffset: 0,
          bassToneOffset: 0,
          drumKitOffset: 2,
          chordIndex: 0,
          melodyIndex: 0,
          drumGrooveIndex: 4,
          bassPatternIndex: 1,
          templateAmbientIds: ["keyboard-2", "vinyl"],
        },
      },
      { type: "SET_GEN_MIXER", levels: expect.objectContaining({ drums: 0.3 }) },
      { type: "SET_GEN_EFFECTS", settings: jazz, powerOn: true },
      { type: "SET_GEN_STREAM_MODE", enabled: true },
    ]);
    expect(storage.stored("genState")).toMatchObject({ templateId: "midnight-study", seed: 7 });
    expect((await listSavedSeeds())[0]?.lastPlayedAt).toEqual(expect.any(Number));
  });

  it("regenerates while playing with the kit and key tone back to the seed's own", async () => {
    await saveGenState(defaultGenState(42));
    const { gen, sent } = harness();
    await gen.open();
    await gen.play();
    sent.length = 0;
    await gen.regenerate(42);
    expect(sent[0]).toEqual({
      type: "REGENERATE_GEN",
      seed: 42,
      options: { ...TOKYO_42, drumKitOffset: 0 },
    });
  });

  it("remixes the playing music with the picked kit over the template's other choices", async () => {
    await saveGenState(defaultGenState(42));
    const { gen, sent } = harness();
    await gen.open();
    await gen.remix({ drumKitId: "soft-touch" });
    expect(sent).toEqual([]);
    await gen.play();
    await gen.remix({ keyToneOffset: 0 });
    expect(sent.at(-1)).toEqual({
      type: "REMIX_GEN",
      options: { ...TOKYO_42, drumKitId: "soft-touch" },
    });
    expect(storage.stored("genState")).toMatchObject({
      generationOptions: { drumKitId: "soft-touch", keyToneOffset: 0 },
    });
  });

  it("goes to a fresh seed with Next and back with Previous; Stop forgets the way back", async () => {
    await saveGenState(defaultGenState(42));
    const { gen, sent } = harness(undefined, [0.5]);
    await gen.open();
    await gen.play();
    await gen.next();
    expect(sent.filter((m) => m.type === "REGENERATE_GEN").map((m) => m.seed)).toEqual([50000]);
    expect(gen.history.value).toEqual([42]);
    await gen.previous();
    expect(gen.player.value.seed).toBe(42);
    expect(gen.history.value).toEqual([]);
    await gen.next();
    gen.stop();
    expect(gen.history.value).toEqual([]);
    expect(sent.at(-1)).toEqual({ type: "STOP_GEN" });
  });

  it("a save pressed while Next is on its way keeps the seed Next lands on", async () => {
    await saveGenState(defaultGenState(42));
    const { gen } = harness(undefined, [0.5]);
    await gen.open();
    await gen.play();
    const moving = gen.next();
    const saved = await gen.save();
    await moving;
    expect(saved.seed).toBe(50000);
    expect((await listSavedSeeds()).map((s) => s.name)).toEqual(["Tokyo Rain 50000"]);
  });

  it("keeps effect edits to itself while silent and sends them while playing", async () => {
    const { gen, types } = harness();
    await gen.open();
    const edited = normalize({ lowPass: { enabled: true, intensity: 80 } });
    await gen.editEffects(edited);
    expect(types()).toEqual([]);
    expect(storage.stored("genState")).toMatchObject({
      effectsPresetId: "custom",
      effectSettings: edited,
    });
    await gen.play();
    await gen.editEffects(edited, false);
    expect(types().at(-1)).toBe("SET_GEN_EFFECTS");
    expect(gen.state.value?.effectsPowerOn).toBe(false);
  });
});
