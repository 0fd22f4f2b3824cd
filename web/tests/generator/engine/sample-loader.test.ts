import { describe, expect, it } from "vitest";
import { SampleLoader } from "../../../src/generator/engine/sample-loader";

/** A context that "decodes" any bytes, and a fetch that fails on demand. */
function setup(base: string, failures = 0) {
  const fetched: string[] = [];
  let failing = failures;
  const fetchFile = async (url: string) => {
    fetched.push(url);
    if (failing-- > 0) throw new Error("HTTP 503");
    return new ArrayBuffer(8);
  };
  const context = {
    decodeAudioData: async (bytes: ArrayBuffer) => ({ length: bytes.byteLength }) as AudioBuffer,
  } as unknown as BaseAudioContext;
  return { loader: new SampleLoader(context, base, fetchFile), fetched };
}

describe("sample loading", () => {
  it.each([
    { base: "", path: "drums/kicks/og-boom-bap.ogg", url: "/samples/drums/kicks/og-boom-bap.ogg" },
    { base: "/samples/", path: "ambient/rain-1.mp3", url: "/sounds/ambience/rain-1.ogg" },
    {
      base: "https://samples.example.com/lofi",
      path: "piano/Ds1.mp3",
      url: "https://samples.example.com/lofi/piano/Ds1.mp3",
    },
  ])("$path under '$base' is fetched from $url", async ({ base, path, url }) => {
    const { loader, fetched } = setup(base);
    await loader.load(path);
    expect(fetched).toEqual([url]);
  });

  it("fetches a path once while it loads well and again after a failure", async () => {
    const { loader, fetched } = setup("", 1);
    await expect(loader.load("ambient/vinyl.mp3")).rejects.toThrow("HTTP 503");
    await loader.load("ambient/vinyl.mp3");
    await loader.load("ambient/vinyl.mp3");
    expect(fetched.length).toBe(2);
  });

  it("loads a set whole or rejects", async () => {
    const { loader } = setup("", 1);
    const entries = [
      { key: "C1", path: "drums/kicks/x.ogg" },
      { key: "D1", path: "drums/snares/x.ogg" },
    ];
    await expect(loader.loadAll(entries)).rejects.toThrow();
    const loaded = await loader.loadAll(entries);
    expect(loaded.map((e) => e.key)).toEqual(["C1", "D1"]);
  });
});
