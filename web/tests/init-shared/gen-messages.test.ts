import { afterEach, describe, expect, it } from "vitest";
import { defaultEffectSettings, type EffectSettings } from "../../src/constants/effect-settings";
import { initialGeneratorState } from "../../src/generator/facade-state";
import { type GenFacade, onGeneratorStoppedElsewhere } from "../../src/init-shared/gen-messages";
import {
  dispatchMessage,
  initDesktopMessaging,
  type MessagingPlayer,
  resetMessagingForTests,
} from "../../src/init-shared/message-controller";
import { initialPlayerState, type PlayerState } from "../../src/player/player-state";

/** One ordered log of what player, generator and its audio context were asked. */
function setUp(opts: { context?: "running" | "suspended" | null; failPlay?: boolean } = {}) {
  const log: unknown[][] = [];
  const state: PlayerState = initialPlayerState();
  const stream = { id: "gen-stream" } as unknown as MediaStream;
  const destination = { stream, kind: "destination" } as unknown as MediaStreamAudioDestinationNode;
  const context =
    opts.context === null
      ? null
      : ({
          state: opts.context ?? "running",
          resume: async () => void log.push(["context.resume"]),
          createMediaStreamDestination: () => {
            log.push(["context.createMediaStreamDestination"]);
            return destination;
          },
        } as unknown as AudioContext);
  let generatorSeed = 0;
  const facade: GenFacade = {
    async play(genre, seed, bpm, options) {
      log.push(["gen.play", genre, seed, bpm, options]);
      if (opts.failPlay) throw new Error("no audio device");
      generatorSeed = seed;
    },
    stop: () => void log.push(["gen.stop"]),
    async regenerate(seed, options) {
      log.push(["gen.regenerate", seed, options]);
      generatorSeed = seed;
    },
    getState: () => ({ ...initialGeneratorState(), seed: generatorSeed }),
    getAudioContext: () => context,
    connectOutput: (node) => void log.push(["gen.connectOutput", node ?? null]),
    setStreamMode: (on) => void log.push(["gen.setStreamMode", on]),
    setSimpleMode: (on) => void log.push(["gen.setSimpleMode", on]),
    setMixerLevels: (levels) => void log.push(["gen.setMixerLevels", levels]),
  };
  let created = 0;
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      void log.push([`player.${name}`, ...args]);
  const player: MessagingPlayer = {
    getState: () => ({ ...state }),
    subscribe: () => () => {},
    playStation: async (id) => void log.push(["player.playStation", id]),
    pause: record("pause"),
    resume: async () => {},
    stop: record("stop"),
    setVolume: record("setVolume"),
    toggleMute: record("toggleMute"),
    setEffects: record("setEffects"),
    getFrequencyBands: () => [],
    startSystemCapture: async (...target: never[]) => void log.push(["capture.start", ...target]),
    stopSystemCapture: async () => void log.push(["player.stopSystemCapture"]),
    ensureEngine: async () => void log.push(["player.ensureEngine"]),
    connectGenStream: async (s) => void log.push(["player.connectGenStream", s]),
    disconnectGenStream: record("disconnectGenStream"),
  };
  initDesktopMessaging(player, {
    createGenerator: async () => {
      created++;
      return facade;
    },
  });
  const ops = () => log.map((entry) => entry[0]);
  return { log, ops, player, state, stream, destination, created: () => created };
}

const play = {
  type: "PLAY_GEN",
  genre: "jazz-cafe",
  seed: 12,
  bpm: 85,
  options: { chordIndex: 1 },
};

afterEach(() => {
  resetMessagingForTests();
});

describe("generator messages", () => {
  it("PLAY_GEN stops the radio, plays, and feeds the generator's stream into the player", async () => {
    const t = setUp({ context: "suspended" });
    await expect(dispatchMessage(play)).resolves.toBeUndefined();
    // The player's chain is built while the generator loads.
    expect(t.log).toEqual([
      ["player.stop"],
      ["player.ensureEngine"],
      ["gen.play", "jazz-cafe", 12, 85, { chordIndex: 1 }],
      ["context.resume"],
      ["context.createMediaStreamDestination"],
      ["gen.connectOutput", t.destination],
      ["player.connectGenStream", t.stream],
    ]);
  });

  it("PLAY_GEN while capturing stops the capture before the generator plays", async () => {
    const t = setUp();
    t.state.systemCaptureActive = true;
    await dispatchMessage(play);
    expect(t.ops().slice(0, 4)).toEqual([
      "player.stop",
      "player.stopSystemCapture",
      "player.ensureEngine",
      "gen.play",
    ]);
  });

  it("creates one generator for the window and reuses it", async () => {
    const t = setUp();
    await Promise.all([dispatchMessage(play), dispatchMessage(play)]);
    await dispatchMessage({ type: "STOP_GEN" });
    await dispatchMessage(play);
    expect(t.created()).toBe(1);
  });

  it("a generator without an audio context plays but is not connected", async () => {
    const t = setUp({ context: null });
    await dispatchMessage(play);
    expect(t.ops()).toEqual(["player.stop", "player.ensureEngine", "gen.play"]);
  });

  it("a failed generator start rejects PLAY_GEN and connects nothing", async () => {
    const t = setUp({ failPlay: true });
    await expect(dispatchMessage(play)).rejects.toThrow("no audio device");
    expect(t.ops()).toEqual(["player.stop", "player.ensureEngine", "gen.play"]);
  });

  it.each([
    [
      "PLAY_RADIO",
      () => dispatchMessage({ type: "PLAY_RADIO", stationId: "lush" }),
      "player.playStation",
    ],
    ["a capture start", (p: MessagingPlayer) => p.startSystemCapture?.(), "capture.start"],
  ] as const)(
    "%s while generated music plays stops the generator and unplugs its stream first",
    async (_name, act, next) => {
      const t = setUp();
      await dispatchMessage(play);
      t.log.length = 0;
      const unwatch = onGeneratorStoppedElsewhere(() => void t.log.push(["views told"]));
      await act(t.player);
      unwatch();
      expect(t.log).toEqual([
        ["gen.stop"],
        ["gen.connectOutput", null],
        ["player.disconnectGenStream"],
        ["views told"],
        [next, ...(next === "player.playStation" ? ["lush"] : [])],
      ]);
      // The destination is forgotten: a later regenerate has nothing to reconnect.
      t.log.length = 0;
      await dispatchMessage({ type: "REGENERATE_GEN", seed: 3, options: {} });
      expect(t.ops()).toEqual(["gen.regenerate"]);
    },
  );

  it("STOP_GEN always unplugs the stream, and stops a generator only when there is one", async () => {
    const t = setUp();
    await dispatchMessage({ type: "STOP_GEN" });
    expect(t.ops()).toEqual(["player.disconnectGenStream"]);
    await dispatchMessage(play);
    t.log.length = 0;
    await dispatchMessage({ type: "STOP_GEN" });
    expect(t.ops()).toEqual(["gen.stop", "gen.connectOutput", "player.disconnectGenStream"]);
  });

  it("before any PLAY_GEN the generator messages do nothing", async () => {
    const t = setUp();
    for (const message of [
      { type: "REGENERATE_GEN", seed: 3, options: {} },
      { type: "REMIX_GEN", options: {} },
      { type: "SET_GEN_STREAM_MODE", enabled: true },
      { type: "SET_GEN_SIMPLE_MODE", enabled: false },
      { type: "SET_GEN_MIXER", levels: { bass: 0.2 } },
    ]) {
      await expect(dispatchMessage(message)).resolves.toBeUndefined();
    }
    expect(t.log).toEqual([]);
    expect(t.created()).toBe(0);
  });

  it("REGENERATE_GEN and REMIX_GEN regenerate and reconnect to the destination", async () => {
    const t = setUp();
    await dispatchMessage(play);
    t.log.length = 0;
    await dispatchMessage({ type: "REGENERATE_GEN", seed: 40, options: { melodyIndex: 2 } });
    await dispatchMessage({ type: "REMIX_GEN", options: { drumKitId: "soft-touch" } });
    expect(t.log).toEqual([
      ["gen.regenerate", 40, { melodyIndex: 2 }],
      ["gen.connectOutput", t.destination],
      ["gen.regenerate", 40, { drumKitId: "soft-touch" }],
      ["gen.connectOutput", t.destination],
    ]);
  });

  it("the mode and mixer messages reach the generator", async () => {
    const t = setUp();
    await dispatchMessage(play);
    t.log.length = 0;
    await dispatchMessage({ type: "SET_GEN_STREAM_MODE", enabled: true });
    await dispatchMessage({ type: "SET_GEN_SIMPLE_MODE", enabled: false });
    await dispatchMessage({ type: "SET_GEN_MIXER", levels: { drums: 0.5 } });
    expect(t.log).toEqual([
      ["gen.setStreamMode", true],
      ["gen.setSimpleMode", false],
      ["gen.setMixerLevels", { drums: 0.5 }],
    ]);
  });

  it.each([true, false])("SET_GEN_EFFECTS with powerOn %s reaches the player", async (powerOn) => {
    const t = setUp();
    const settings = defaultEffectSettings();
    settings.lowPass = { enabled: true, intensity: 63 };
    settings.vinylCrackle = { enabled: true, intensity: 20 };
    await dispatchMessage({ type: "SET_GEN_EFFECTS", settings, powerOn });
    const sent = t.log[0]?.[1] as EffectSettings;
    expect(t.ops()).toEqual(["player.setEffects"]);
    expect(sent.lowPass).toEqual({ enabled: powerOn, intensity: 63 });
    expect(sent.vinylCrackle).toEqual({ enabled: powerOn, intensity: 20 });
    if (!powerOn) {
      const enabled = Object.values(sent).filter(
        (entry) =>
          typeof entry === "object" && entry !== null && (entry as { enabled?: boolean }).enabled,
      );
      expect(enabled).toEqual([]);
    }
  });
});
