import { describe, expect, it } from "vitest";
import { makePlayer } from "./fakes";

describe("the player's media operations", () => {
  it.each<[string, (p: ReturnType<typeof makePlayer>["player"]) => Promise<void>, unknown]>([
    ["mediaPlayPause", (p) => p.mediaPlayPause(), { action: "play-pause", seekTime: null }],
    ["mediaNext", (p) => p.mediaNext(), { action: "next", seekTime: null }],
    ["mediaPrevious", (p) => p.mediaPrevious(), { action: "previous", seekTime: null }],
    ["mediaSeekTo", (p) => p.mediaSeekTo(12.25), { action: "seek", seekTime: 12.25 }],
  ])("%s sends media_command %o", async (_name, run, args) => {
    const { player, host } = makePlayer();
    host.on("media_command", () => null);
    await run(player);
    expect(host.calls).toEqual([{ name: "media_command", args }]);
  });

  it("rejects with the host's text", async () => {
    const { player, host } = makePlayer();
    host.on("media_command", () => {
      throw new Error("Media command 'next' failed — no active media session");
    });
    await expect(player.mediaNext()).rejects.toThrow(
      "Media command 'next' failed — no active media session",
    );
  });
});
