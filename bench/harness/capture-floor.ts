import { readFileSync } from "node:fs";
import { resolve } from "node:path";

/**
 * The design floor of capture's added latency, read from the sources that set each part, so the
 * figure follows them: the jitter buffer's prefill, one block of the tap's monitor reader, and
 * the native output stream's target latency (what the native ring's consumer keeps queued).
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
  const prefill = constant("web/src/worklets/system-audio-source-processor.ts", "PREFILL_FRAMES");
  const fragmentUs = constant("native/platform/linux/monitor_reader.h", "kFragmentUsec");
  const targetUs = constant("native/platform/linux/pulse_output.cpp", "kTargetLatencyUsec");
  const tapBatch = constant("web/src/worklets/output-tap-processor.ts", "TAP_BATCH");
  const parts: Part[] = [
    {
      label: `jitter-buffer prefill ${prefill} frames`,
      ms: (prefill * 1000) / RATE,
      source: "web/src/worklets/system-audio-source-processor.ts PREFILL_FRAMES",
    },
    {
      label: "one tap block (monitor reader fragment)",
      ms: fragmentUs / 1000,
      source: "native/platform/linux/monitor_reader.h kFragmentUsec",
    },
    {
      label: "native ring's target (output stream target latency)",
      ms: targetUs / 1000,
      source: "native/platform/linux/pulse_output.cpp kTargetLatencyUsec",
    },
  ];
  return {
    ms: parts.reduce((sum, p) => sum + p.ms, 0),
    parts,
    notes: [
      "the ring itself (native/output/ring_buffer.h) has no fill target: it holds up to max(4096, rate / 4) frames",
      `the output tap posts ${tapBatch}-frame blocks (${((tapBatch * 1000) / RATE).toFixed(1)} ms, web/src/worklets/output-tap-processor.ts TAP_BATCH): not in the floor`,
    ],
  };
}
