import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { expect, it } from "vitest";

const ROOT = resolve(import.meta.dirname, "../../..");

it("ships every WebAssembly module its C source builds to", () => {
  const work = mkdtempSync(join(tmpdir(), "hushwave-wasm-"));
  try {
    execFileSync(join(ROOT, "scripts/make-wasm"), [work], { stdio: "pipe" });
    const built = readdirSync(work);
    expect(built).toContain("convolver-wasm.ts");
    for (const name of built) {
      const committed = readFileSync(join(ROOT, "web/src/effects", name), "utf8");
      expect(readFileSync(join(work, name), "utf8"), name).toBe(committed);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
