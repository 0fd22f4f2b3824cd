// Renders the app's own sounds from synthesis only, deterministically (each from a seed made of
// its name), into web/public/sounds/: the two chimes as MP3 and the ambience loops as Ogg Vorbis,
// whose length is sample-exact, so a loop wraps where it was cut; and into web/public/samples/ the
// generator's library: each drum kit's one-shots (Ogg Vorbis, which starts exactly at the onset)
// and the ambience scenes the generator needs beyond the loops above. Encoding is sox's.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fadeOut, hash, master, rng, seamless, seconds, wav } from "./dsp.mjs";
import { colour, hat, KITS, kick, snare } from "./kit-recipes.mjs";
import { AMBIENCE, breakChime, focusChime } from "./recipes.mjs";
import { SCENES } from "./scene-recipes.mjs";

const OUT = resolve(import.meta.dirname, "../../public/sounds");
const SAMPLES = resolve(import.meta.dirname, "../../public/samples");
const LOOP_FADE_SECONDS = 1.5;
const only = new Set(process.argv.slice(2));
const work = mkdtempSync(join(tmpdir(), "hushwave-sounds-"));

// -R: sox's own random numbers (dither, Ogg serial) are the same on every run.
function encode(channels, target, options) {
  const source = join(work, "render.wav");
  writeFileSync(source, wav(channels));
  execFileSync("sox", ["-R", "-G", source, ...options, target]);
}

function peakTo(x, peak) {
  let max = 0;
  for (const v of x) max = Math.max(max, Math.abs(v));
  for (let i = 0; i < x.length; i++) x[i] *= peak / max;
  return x;
}

try {
  mkdirSync(join(OUT, "ambience"), { recursive: true });
  for (const [name, make] of [
    ["chime-focus", focusChime],
    ["chime-break", breakChime],
  ]) {
    if (only.size && !only.has(name)) continue;
    const tone = fadeOut(peakTo(make(rng(hash(name))), 0.7), 0.3);
    encode([tone], join(OUT, `${name}.mp3`), ["-C", "96"]);
    console.log(`${name}.mp3`);
  }
  const loops = (list, folder, label) => {
    for (const [id, loopSeconds, level, recipe] of list) {
      if (only.size && !only.has(id)) continue;
      const loop = seconds(loopSeconds);
      const fade = seconds(LOOP_FADE_SECONDS);
      const rendered = recipe(rng(hash(id)), loop + fade);
      const channels = master(
        rendered.map((channel) => seamless(channel, loop, fade)),
        level,
      );
      encode(channels, join(folder, `${id}.ogg`), ["-C", "0"]);
      console.log(`${label}/${id}.ogg`);
    }
  };
  loops(AMBIENCE, join(OUT, "ambience"), "ambience");
  mkdirSync(join(SAMPLES, "ambient"), { recursive: true });
  loops(SCENES, join(SAMPLES, "ambient"), "samples/ambient");
  for (const [id, kickShape, snareShape, hatShape, tone] of KITS) {
    if (only.size && !only.has(id)) continue;
    for (const [folder, make, shape] of [
      ["kicks", kick, kickShape],
      ["snares", snare, snareShape],
      ["hi-hats", hat, hatShape],
    ]) {
      const random = rng(hash(`${id}/${folder}`));
      const hit = fadeOut(peakTo(colour(make(random, shape), random, tone), 0.7), 0.04);
      mkdirSync(join(SAMPLES, "drums", folder), { recursive: true });
      encode([hit], join(SAMPLES, "drums", folder, `${id}.ogg`), ["-C", "1"]);
    }
    console.log(`samples/drums/*/${id}.ogg`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
