import { afterEach, describe, expect, it, vi } from "vitest";
import { kitForSeed } from "../../../src/generator/drum-kits";
import {
  bassToneFor,
  drumKitFor,
  instrumentHasSamples,
  keyToneFor,
  withDeadline,
} from "../../../src/generator/engine/voice-choice";
import type { GenreId } from "../../../src/generator/pattern-types";

describe("key tone", () => {
  it.each([
    { genre: "chillhop", simple: true, offset: 2, id: "piano", instrument: "piano" },
    {
      genre: "chillhop",
      simple: false,
      offset: 2,
      id: "acoustic-guitar",
      instrument: "guitar-acoustic",
    },
    { genre: "vaporwave", simple: false, offset: 5, id: "xylophone", instrument: "xylophone" },
    {
      genre: "jazz-cafe",
      simple: false,
      offset: -1,
      id: "acoustic-guitar",
      instrument: "guitar-acoustic",
    },
    {
      genre: "lofi-hiphop",
      simple: false,
      offset: 1,
      id: "electric-guitar",
      instrument: "guitar-electric",
    },
  ])("$genre simple=$simple offset $offset is $id", ({ genre, simple, offset, id, instrument }) => {
    const choice = keyToneFor({ genre: genre as GenreId, simple, keyToneOffset: offset });
    expect(choice).toEqual({ id, instrument });
  });
});

describe("bass tone", () => {
  it.each([
    { genre: "jazz-cafe", id: "bass-sub", offset: 1, expected: "bass-sub" },
    { genre: "jazz-cafe", id: null, offset: null, expected: "bass-upright" },
    { genre: "jazz-cafe", id: null, offset: 1, expected: "bass-electric" },
    { genre: "vaporwave", id: null, offset: 4, expected: "bass-electric" },
  ])("$genre id $id offset $offset is $expected", ({ genre, id, offset, expected }) => {
    expect(bassToneFor({ genre: genre as GenreId, bassToneId: id, bassToneOffset: offset })).toBe(
      expected,
    );
  });
});

describe("drum kit", () => {
  const pattern = (over: Partial<Parameters<typeof drumKitFor>[0]>) => ({
    genre: "lofi-hiphop" as GenreId,
    simple: true,
    seed: 42,
    drumKitId: "default",
    drumKitOffset: 0,
    ...over,
  });

  it.each([
    {
      case: "a known kit id wins",
      over: { drumKitId: "pick-me-up", simple: false },
      kit: "pick-me-up",
    },
    { case: "simple without offset: genre default", over: {}, kit: "og-boom-bap" },
    {
      case: "an unknown id is ignored",
      over: { drumKitId: "nope", genre: "vaporwave" as GenreId },
      kit: "heavy-muddy",
    },
    {
      case: "simple with an offset: seeded",
      over: { drumKitOffset: 3 },
      kit: kitForSeed(42, "lofi-hiphop", 3),
    },
    {
      case: "full: seeded even at offset 0",
      over: { simple: false },
      kit: kitForSeed(42, "lofi-hiphop", 0),
    },
  ])("$case", ({ over, kit }) => {
    expect(drumKitFor(pattern(over))).toBe(kit);
  });

  it("seed 42 picks the same kit with offset 0 and 8 in a genre of eight kits", () => {
    const full = { simple: false };
    expect(drumKitFor(pattern({ ...full, drumKitOffset: 8 }))).toBe(
      drumKitFor(pattern({ ...full, drumKitOffset: 0 })),
    );
    expect(drumKitFor(pattern({ ...full, drumKitOffset: 1 }))).not.toBe(
      drumKitFor(pattern({ ...full, drumKitOffset: 0 })),
    );
  });
});

describe("where instrument recordings come from", () => {
  it.each([
    { base: "", samples: false },
    { base: "/samples/", samples: false },
    { base: " /samples ", samples: false },
    { base: "https://samples.example.com/lofi/", samples: true },
    { base: "/other/", samples: true },
  ])("base '$base' fetches recordings: $samples", ({ base, samples }) => {
    expect(instrumentHasSamples(base)).toBe(samples);
  });
});

describe("give-up deadline", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("rejects a load still pending at the deadline and passes one that settles first", async () => {
    vi.useFakeTimers();
    const hanging = withDeadline(new Promise<never>(() => {}), 8000, "piano");
    const caught = hanging.catch((error: Error) => error.message);
    const quick = withDeadline(Promise.resolve("loaded"), 8000, "kit");
    await vi.advanceTimersByTimeAsync(7999);
    await expect(quick).resolves.toBe("loaded");
    let settled = false;
    void caught.then(() => {
      settled = true;
    });
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(caught).resolves.toBe("piano not loaded after 8000 ms");
  });

  it("passes on a load's own failure", async () => {
    await expect(withDeadline(Promise.reject(new Error("404")), 8000, "x")).rejects.toThrow("404");
  });
});
