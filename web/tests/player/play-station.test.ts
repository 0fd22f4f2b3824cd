import { describe, expect, it } from "vitest";
import type { PlayableStation } from "../../src/player/player";
import { createPlayerStore } from "../../src/player/player-store";
import { deferred, makePlayer } from "./fakes";

const STATIONS: Record<string, PlayableStation> = {
  a: { id: "a", streamUrl: "https://a.test/stream" },
  b: { id: "b", streamUrl: "https://b.test/stream" },
};

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

type HeldStep = "stop capture" | "resolveStation" | "ensureEngine" | "streamAddress";

/** A player whose first call of one awaited step waits for `release`; every other call is prompt. */
function racing(held: HeldStep) {
  const gate = deferred();
  let firstCall = true;
  const hold = async () => {
    if (!firstCall) return;
    firstCall = false;
    await gate.promise;
  };
  const store = createPlayerStore();
  store.patch({ systemCaptureActive: held === "stop capture" });
  const made = makePlayer({
    store,
    resolveStation: async (id) => {
      if (held === "resolveStation") await hold();
      return STATIONS[id];
    },
    streamAddress: async (url) => {
      if (held === "streamAddress") await hold();
      return `relay:${url}`;
    },
  });
  // Stopping the capture stops native playback first.
  made.host.on("stop_native_output_playback", async () => {
    if (held === "stop capture") await hold();
    return null;
  });
  const init = made.engine.init.bind(made.engine);
  made.engine.init = async () => {
    if (held === "ensureEngine") await hold();
    await init();
  };
  const stations: (string | null)[] = [];
  made.player.subscribe((s) => stations.push(s.currentStationId));
  const captureStops = () =>
    made.host.calls.filter((call) => call.name === "stop_native_output_playback").length;
  return { ...made, release: () => gate.resolve(), captureStops, stations };
}

describe("playStation: the latest call wins", () => {
  it.each<HeldStep>(["stop capture", "resolveStation", "ensureEngine", "streamAddress"])(
    "A then B plays B when A's %s resolves last",
    async (held) => {
      const { player, media, release, captureStops, stations } = racing(held);
      const first = player.playStation("a");
      const second = player.playStation("b");
      await settle();
      release();
      await Promise.all([first, second]);
      await settle();

      expect(media.sources).toEqual(["relay:https://b.test/stream"]);
      expect(media.plays).toBe(1);
      expect(stations).not.toContain("a");
      expect(player.getState()).toMatchObject({ status: "playing", currentStationId: "b" });
      // Both calls wanted the capture gone; it is stopped once.
      expect(captureStops()).toBe(held === "stop capture" ? 1 : 0);
    },
  );

  it.each(["stop", "fullStop"] as const)(
    "%s while a start awaits leaves the element alone",
    async (how) => {
      const { player, media, release } = racing("streamAddress");
      const start = player.playStation("a");
      await settle();
      await player[how]();
      release();
      await start;
      await settle();
      expect(media.sources).toEqual([]);
      expect(media.plays).toBe(0);
      expect(player.getState().status).toBe("idle");
    },
  );
});
