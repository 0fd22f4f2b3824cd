import { describe, expect, it } from "vitest";
import { encodeMp3OnHost, saveExportOnHost, stretchOnHost } from "../../src/host/cover";
import { FakeHost } from "../../src/host/fake-host";

const queryOf = (route: string) => new URLSearchParams(route.split("?")[1]);

describe("cover routes", () => {
  it("posts the samples as little-endian 16-bit integers with rate, channels and the watched job", async () => {
    const progress: number[] = [];
    const host = new FakeHost();
    const watched: { job?: string; channel?: number } = {};
    host.on("watch_cover_job", (args) => {
      watched.job = String(args.job);
      watched.channel = (args.channel as { $channel: number }).$channel;
      return null;
    });
    host.onBytes("cover/mp3", () => {
      // The host reports as it encodes, before it answers.
      if (watched.channel) host.emit(watched.channel, { stage: "encoding", done: 10, total: 40 });
      return new Uint8Array([0xff, 0xfb]);
    });
    const mp3 = await encodeMp3OnHost(
      new Int16Array([16384, -8192]),
      44100,
      1,
      (m) => progress.push(m.done / m.total),
      host,
    );
    expect([...mp3]).toEqual([0xff, 0xfb]);
    const post = host.posts[0];
    const query = queryOf(post?.route ?? "");
    expect(query.get("rate")).toBe("44100");
    expect(query.get("channels")).toBe("1");
    expect(query.get("job")).toBe(watched.job);
    expect([...new Int16Array(post?.body.slice().buffer ?? new ArrayBuffer(0))]).toEqual([
      16384, -8192,
    ]);
    expect(progress).toEqual([0.25]);
  });

  it("still encodes when the host cannot report progress", async () => {
    const host = new FakeHost().onBytes("cover/mp3", () => new Uint8Array([1]));
    expect([...(await encodeMp3OnHost(new Int16Array(2), 8000, 2, () => {}, host))]).toEqual([1]);
  });

  it("rejects with the host's text, and refuses a stretch answer of a partial frame", async () => {
    const host = new FakeHost()
      .on("watch_cover_job", () => null)
      .onBytes("cover/stretch", () => new Uint8Array(12));
    await expect(stretchOnHost(new Float32Array(4), 48000, 0.825, undefined, host)).rejects.toThrow(
      "partial frame",
    );
    const refusing = new FakeHost().onBytes("cover/stretch", () => {
      throw new Error("Tempo must be above 0.25");
    });
    await expect(
      stretchOnHost(new Float32Array(4), 48000, 0.1, undefined, refusing),
    ).rejects.toThrow("Tempo must be above 0.25");
  });

  it.each([
    ['"/home/u/Music/song-cover.mp3"', "/home/u/Music/song-cover.mp3"],
    ["null", null],
  ])("reads the save answer %s", async (answer, path) => {
    const host = new FakeHost().onBytes("cover/save", () => new TextEncoder().encode(answer));
    expect(await saveExportOnHost("song final-cover.mp3", new Uint8Array([1]), host)).toBe(path);
    expect(queryOf(host.posts[0]?.route ?? "").get("name")).toBe("song final-cover.mp3");
  });
});
