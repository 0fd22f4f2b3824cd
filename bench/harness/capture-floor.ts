import { readFileSync } from "node:fs";
import { resolve } from "node:path";

/**
 * The design floor of capture's added latency, read from the sources that set each part, so the
 * figure follows them: the jitter buffer's prefill, one block of the output tap (the push
 * loop's unit: a sound waits for its block to fill), and the native output stream's target
 * latency (what the ring's consumer keeps queued in the sound server).
 */

const ROOT = resolve(import.meta.dirname, "../..");
const RATE = 48_000;

interface Part {
  label: string;
  ms: number;
  source: string;
}

function constant(file: string, name: string): number {
  const text = readFileSync(resolve(ROOT, file), "utf8");
  const found = new RegExp(`\\b${name}\\s*=\\s*(\\d+)`).exec(text);
  if (!found?.[1]) throw new Error(`no constant ${name} in ${file}: the design floor is unknown`);
  return Number(found[1]);
}

export interface Floor {
  ms: number;
  parts: Part[];
  /** Not in the floor, but on the path: told beside it. */
  notes: string[];
}

export function captureFloor(): Floor {
  const prefillSource = [
    "web/src/worklets/system-audio-source-processor.ts",
    "PREFILL_FRAMES",
  ] as const;
  const tapSource = ["web/src/worklets/output-tap-processor.ts", "TAP_BATCH"] as const;
  const targetSource = ["native/platform/linux/pulse_output.cpp", "kTargetLatencyUsec"] as const;
  const fragmentSource = ["native/platform/linux/monitor_reader.h", "kFragmentUsec"] as const;
  const prefill = constant(...prefillSource);
  const tapBlock = constant(...tapSource);
  const targetUs = constant(...targetSource);
  const fragmentUs = constant(...fragmentSource);
  const frames = (count: number) => (count * 1000) / RATE;
  const parts: Part[] = [
    {
      label: `jitter-buffer prefill, ${prefill} frames`,
      ms: frames(prefill),
      source: prefillSource.join(" "),
    },
    {
      label: `one output-tap block, ${tapBlock} frames`,
      ms: frames(tapBlock),
      source: tapSource.join(" "),
    },
    {
      label: "the native ring's target: the output stream's target latency",
      ms: targetUs / 1000,
      source: targetSource.join(" "),
    },
  ];
  return {
    ms: parts.reduce((sum, p) => sum + p.ms, 0),
    parts,
    notes: [
      `the capture's record fragment, ${fragmentUs / 1000} ms (${fragmentSource.join(" ")}), is on the path but not in the floor`,
    ],
  };
}
