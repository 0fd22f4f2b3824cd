import { describe, expect, it } from "vitest";
import { defaultEffectSettings } from "../../src/constants/effect-settings";
import type { GeneratorState } from "../../src/generator/facade-state";
import { createGeneratorClient } from "../../src/generator/generator-client";
import type { GeneratorMessage } from "../../src/generator/messages";

function recorder(fail?: string) {
  const sent: GeneratorMessage[] = [];
  const send = async (message: GeneratorMessage) => {
    sent.push(message);
    if (message.type === fail) throw new Error(`${fail} refused`);
  };
  return { sent, send };
}

describe("the generator client", () => {
  it("updates its record before each request and sends the message", async () => {
    const { sent, send } = recorder();
    const client = createGeneratorClient(send);
    const seen: GeneratorState[] = [];
    client.subscribe((state) => seen.push(state));
    const options = { chordIndex: 2, templateAmbientIds: ["rain-1"] };

    const playing = client.play("jazz-cafe", 77, 85, options);
    expect(client.getState()).toMatchObject({
      playing: true,
      genre: "jazz-cafe",
      seed: 77,
      bpm: 85,
    });
    await playing;
    await client.regenerate(78, options);
    await client.remix({ drumKitId: "soft-touch" });
    client.setSimpleMode(false);
    client.setStreamMode(true);
    client.setMixerLevels({ bass: 0.4 });
    client.setEffectSettings(defaultEffectSettings(), false);
    client.stop();

    expect(sent).toEqual([
      { type: "PLAY_GEN", genre: "jazz-cafe", seed: 77, bpm: 85, options },
      { type: "REGENERATE_GEN", seed: 78, options },
      { type: "REMIX_GEN", options: { drumKitId: "soft-touch" } },
      { type: "SET_GEN_SIMPLE_MODE", enabled: false },
      { type: "SET_GEN_STREAM_MODE", enabled: true },
      { type: "SET_GEN_MIXER", levels: { bass: 0.4 } },
      { type: "SET_GEN_EFFECTS", settings: defaultEffectSettings(), powerOn: false },
      { type: "STOP_GEN" },
    ]);
    expect(client.getState()).toMatchObject({
      playing: false,
      seed: 78,
      simpleMode: false,
      streamMode: true,
      effectMode: "bypassed",
    });
    expect(client.getState().mixerLevels.bass).toBe(0.4);
    expect(seen.map((s) => s.playing)).toEqual([true, true, true, true, true, false]);
  });

  it("mirrors the facade: no stream mode in simple mode, and simple mode turns it off", () => {
    const client = createGeneratorClient(recorder().send);
    client.setStreamMode(true);
    expect(client.getState().streamMode).toBe(false);
    client.setSimpleMode(false);
    client.setStreamMode(true);
    client.setSimpleMode(true);
    expect(client.getState()).toMatchObject({ simpleMode: true, streamMode: false });
  });

  it("passes a failed start to the caller and stops claiming to play", async () => {
    const client = createGeneratorClient(recorder("PLAY_GEN").send);
    await expect(client.play("chillhop", 1, 75, {})).rejects.toThrow("PLAY_GEN refused");
    expect(client.getState().playing).toBe(false);
  });

  it("hands out copies and forgets its listeners when disposed", () => {
    const client = createGeneratorClient(recorder().send);
    let calls = 0;
    client.subscribe(() => calls++);
    client.getState().mixerLevels.keys = 0;
    expect(client.getState().mixerLevels.keys).toBe(0.92);
    client.dispose();
    client.setMixerLevels({ keys: 0.5 });
    expect(calls).toBe(0);
  });
});
