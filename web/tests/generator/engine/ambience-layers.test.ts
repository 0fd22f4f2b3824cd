import { describe, expect, it } from "vitest";
import {
  AmbienceLayers,
  type LayerBackend,
  type LayerPlayer,
} from "../../../src/generator/engine/ambience-layers";

interface FakePlayer extends LayerPlayer {
  path: string;
  volumeDb: number;
  log: string[];
}

/** A backend whose loads the test settles by hand and whose timers run when told. */
function fakeBackend(random = 0) {
  const loads: {
    path: string;
    resolve: () => void;
    reject: (error: Error) => void;
  }[] = [];
  const timers: { ms: number; run: () => void }[] = [];
  const gains: { ramps: [number, number][]; disposed: boolean }[] = [];
  const players: FakePlayer[] = [];
  const player = (path: string, volumeDb: number): FakePlayer => {
    const log: string[] = [];
    const made: FakePlayer = {
      path,
      volumeDb,
      log,
      start: () => log.push("start"),
      stop: () => log.push("stop"),
      setVolume(db) {
        this.volumeDb = db;
      },
      dispose: () => log.push("dispose"),
    };
    players.push(made);
    return made;
  };
  const backend: LayerBackend = {
    loadPlayer: (path, volumeDb) =>
      new Promise<FakePlayer>((resolve, reject) => {
        loads.push({ path, resolve: () => resolve(player(path, volumeDb)), reject });
      }),
    createGain() {
      const gain = { ramps: [] as [number, number][], disposed: false };
      gains.push(gain);
      return {
        rampTo: (value, seconds) => gain.ramps.push([value, seconds]),
        dispose: () => {
          gain.disposed = true;
        },
      };
    },
    after: (ms, run) => timers.push({ ms, run }),
    random: () => random,
  };
  const runTimers = (ms: number) => {
    for (const timer of timers.filter((t) => t.ms === ms)) timer.run();
  };
  return { backend, loads, timers, gains, players, runTimers };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Toggles a layer on, letting its load succeed. */
async function turnOn(layers: AmbienceLayers, fake: ReturnType<typeof fakeBackend>, id: string) {
  const toggled = layers.toggle(id);
  await flush();
  fake.loads.at(-1)?.resolve();
  return toggled;
}

describe("generator ambience layers", () => {
  it.each([
    { random: 0, path: "ambient/rain-1.mp3" },
    { random: 0.5, path: "ambient/rain-2.mp3" },
    { random: 0.99, path: "ambient/rain.mp3" },
  ])("with draw $random rain plays $path at −18 dB", async ({ random, path }) => {
    const fake = fakeBackend(random);
    const layers = new AmbienceLayers(fake.backend);
    const toggled = layers.toggle("rain");
    await flush();
    expect(fake.loads.map((l) => l.path)).toEqual([path]);
    fake.loads[0]?.resolve();
    expect(await toggled).toBe(true);
    expect(fake.players[0]?.volumeDb).toBe(-18);
    expect(fake.players[0]?.log).toEqual(["start"]);
  });

  it("fades a layer in over 1.5 s and records it", async () => {
    const fake = fakeBackend();
    const layers = new AmbienceLayers(fake.backend);
    expect(await turnOn(layers, fake, "cafe")).toBe(true);
    expect(layers.isActive("cafe")).toBe(true);
    expect(fake.gains[0]?.ramps).toEqual([[1, 1.5]]);
  });

  it("toggling off forgets at once, fades over 1.5 s and releases only 2000 ms later", async () => {
    const fake = fakeBackend();
    const layers = new AmbienceLayers(fake.backend);
    await turnOn(layers, fake, "fire");
    const players = fake.players;

    expect(await layers.toggle("fire")).toBe(false);
    expect(layers.isActive("fire")).toBe(false);
    expect(fake.gains[0]?.ramps.at(-1)).toEqual([0, 1.5]);
    expect(players[0]?.log).toEqual(["start"]);
    fake.runTimers(2000);
    expect(players[0]?.log).toEqual(["start", "stop", "dispose"]);
    expect(fake.gains[0]?.disposed).toBe(true);
  });

  it("refuses an unknown layer without loading", async () => {
    const fake = fakeBackend();
    const layers = new AmbienceLayers(fake.backend);
    expect(await layers.toggle("jungle")).toBe(false);
    expect(fake.loads).toEqual([]);
  });

  it("a failed load leaves the layer off", async () => {
    const fake = fakeBackend();
    const layers = new AmbienceLayers(fake.backend);
    const toggled = layers.toggle("birds");
    await flush();
    fake.loads[0]?.reject(new Error("404"));
    expect(await toggled).toBe(false);
    expect(layers.isActive("birds")).toBe(false);
  });

  it("gives up a load still pending after 6000 ms and releases it when it arrives late", async () => {
    const fake = fakeBackend();
    const layers = new AmbienceLayers(fake.backend);
    const toggled = layers.toggle("wind");
    await flush();
    fake.runTimers(6000);
    expect(await toggled).toBe(false);
    fake.loads[0]?.resolve();
    await flush();
    expect(fake.players[0]?.log).toEqual(["stop", "dispose"]);
    expect(layers.isActive("wind")).toBe(false);
  });

  it("a second toggle while loading cancels: at most one player per layer", async () => {
    const fake = fakeBackend();
    const layers = new AmbienceLayers(fake.backend);
    const first = layers.toggle("waves");
    await flush();
    expect(await layers.toggle("waves")).toBe(false);
    fake.loads[0]?.resolve();
    expect(await first).toBe(false);
    expect(layers.isActive("waves")).toBe(false);
    expect(fake.gains).toEqual([]);
  });

  it("stops every layer at once, without a fade", async () => {
    const fake = fakeBackend();
    const layers = new AmbienceLayers(fake.backend);
    for (const id of ["rain", "vinyl"]) await turnOn(layers, fake, id);
    layers.stopAll();
    expect(layers.activeIds()).toEqual([]);
    expect(fake.gains.map((g) => g.disposed)).toEqual([true, true]);
    expect(fake.gains.map((g) => g.ramps.length)).toEqual([1, 1]);
    expect(fake.timers.filter((t) => t.ms === 2000)).toEqual([]);
  });
});
