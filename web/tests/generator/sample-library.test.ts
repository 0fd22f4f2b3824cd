import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { DRUM_KITS, genreKits } from "../../src/generator/drum-kits";
import { GENRE_IDS } from "../../src/generator/pattern-types";
import {
  AMBIENCE_LAYERS,
  ambiencePath,
  drumKitPaths,
  GENRE_AMBIENCE,
  instrumentPaths,
  LOCAL_SAMPLE_BASE,
  sampleUrl,
  VINYL_LOOP_PATH,
} from "../../src/generator/sample-library";

const PUBLIC = resolve(import.meta.dirname, "../../public");
const local = (path: string) => join(PUBLIC, sampleUrl(LOCAL_SAMPLE_BASE, path));

const kitFiles = DRUM_KITS.flatMap((kit) => Object.values(drumKitPaths(kit.id)));
const ambienceFiles = [
  VINYL_LOOP_PATH,
  ...AMBIENCE_LAYERS.flatMap((layer) => layer.files.map(ambiencePath)),
];

function filesUnder(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

/** Mono samples as sox decodes them, and the rate. */
function decode(path: string): { rate: number; samples: Float32Array } {
  const rate = Number(execFileSync("soxi", ["-r", path], { encoding: "utf8" }));
  const raw = execFileSync("sox", [path, "-t", "f32", "-c", "1", "-"]);
  return { rate, samples: new Float32Array(raw.buffer, raw.byteOffset, raw.byteLength / 4) };
}

describe("the local sample library", () => {
  it("has a file for every kit's kick, snare and hi-hat and every ambience file", () => {
    const missing = [...kitFiles, ...ambienceFiles].filter((path) => !existsSync(local(path)));
    expect(missing).toEqual([]);
    expect(DRUM_KITS).toHaveLength(16);
    for (const genre of GENRE_IDS) {
      for (const kit of genreKits(genre)) expect(DRUM_KITS.map((k) => k.id)).toContain(kit);
      for (const id of GENRE_AMBIENCE[genre]) {
        expect(AMBIENCE_LAYERS.map((l) => l.id)).toContain(id);
      }
    }
  });

  it("carries no file that nothing refers to, and stays small", () => {
    const used = new Set([...kitFiles, ...ambienceFiles].map(local));
    const shipped = filesUnder(join(PUBLIC, "samples"));
    expect(shipped.filter((f) => !used.has(f)).map((f) => relative(PUBLIC, f))).toEqual([]);
    const bytes = shipped.reduce((sum, f) => sum + statSync(f).size, 0);
    expect(bytes).toBeLessThan(2 << 20);
  });

  it("gives every kit its own sound in each lane", () => {
    for (const lane of ["kick", "snare", "hat"] as const) {
      const digests = DRUM_KITS.map((kit) =>
        createHash("sha256")
          .update(readFileSync(local(drumKitPaths(kit.id)[lane])))
          .digest("hex"),
      );
      expect(new Set(digests).size).toBe(DRUM_KITS.length);
    }
  });

  it.each(DRUM_KITS.map((kit) => kit.id))(
    "%s: short one-shots that sound from their first milliseconds",
    (id) => {
      for (const path of Object.values(drumKitPaths(id))) {
        const { rate, samples } = decode(local(path));
        const peak = samples.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
        expect(samples.length / rate).toBeLessThan(0.6);
        expect(peak).toBeGreaterThan(0.3);
        expect(peak).toBeLessThan(1);
        const onset = samples.findIndex((v) => Math.abs(v) > 0.1 * peak);
        expect(onset / rate, path).toBeLessThan(0.005);
      }
    },
    30_000,
  );
});

describe("sample addresses", () => {
  it.each([
    [LOCAL_SAMPLE_BASE, "drums/kicks/soft-touch.ogg", "/samples/drums/kicks/soft-touch.ogg"],
    ["", "ambient/rain.mp3", "/sounds/ambience/rain-3.ogg"],
    ["/samples", "ambient/cafe-2.mp3", "/samples/ambient/cafe-2.ogg"],
    ["https://s.example/lib", "ambient/rain.mp3", "https://s.example/lib/ambient/rain.mp3"],
    ["https://s.example/lib/", "piano/Ds1.mp3", "https://s.example/lib/piano/Ds1.mp3"],
  ])("base %j with %s is %s", (base, path, url) => {
    expect(sampleUrl(base, path)).toBe(url);
  });

  it("names sampled notes with s for sharp, xylophone files with _ff", () => {
    const piano = instrumentPaths("piano");
    expect(piano).toHaveLength(24);
    expect(piano).toContainEqual({ note: "D#1", path: "piano/Ds1.mp3" });
    expect(instrumentPaths("xylophone")).toContainEqual({
      note: "G6",
      path: "xylophone/G6_ff.mp3",
    });
    expect(instrumentPaths("guitar-acoustic")).toHaveLength(22);
    expect(instrumentPaths("guitar-electric")).toHaveLength(15);
    expect(instrumentPaths("bass-electric")).toHaveLength(16);
  });
});
