import { afterEach, describe, expect, it, vi } from "vitest";
import { type ChimeContext, createChimePlayer } from "../../src/pomodoro-controller/chime";

/** A context that records what it is asked to play; `suspended` asks for a resume first. */
function fakeContext(options: { suspended?: boolean; decodeFails?: boolean } = {}) {
  const played: { buffer: unknown; gain: number; reachesOutput: boolean }[] = [];
  const destination = {};
  let state = options.suspended ? "suspended" : "running";
  let gainNode = { gain: { value: 1 }, to: null as unknown };
  const resume = vi.fn(async () => {
    state = "running";
  });
  const context = {
    get state() {
      return state;
    },
    destination,
    resume,
    async decodeAudioData(data: ArrayBuffer) {
      if (options.decodeFails) throw new Error("cannot decode");
      return { bytes: data.byteLength };
    },
    createGain() {
      const node = {
        gain: { value: 1 },
        to: null as unknown,
        connect(to: unknown) {
          node.to = to;
        },
      };
      gainNode = node;
      return node;
    },
    createBufferSource() {
      const node = {
        buffer: null as unknown,
        to: null as unknown,
        connect(to: unknown) {
          node.to = to;
        },
        start() {
          played.push({
            buffer: node.buffer,
            gain: gainNode.gain.value,
            reachesOutput: node.to === gainNode && gainNode.to === destination,
          });
        },
      };
      return node;
    },
  };
  return { context: context as unknown as ChimeContext, played, resume };
}

function fileFetch(status = 200) {
  return vi.fn(async (_path: string) => new Response(new Uint8Array(16), { status }));
}

describe("chime", () => {
  afterEach(() => vi.restoreAllMocks());

  it("plays on its own context at 0.6, fetching and decoding each file once", async () => {
    const { context, played, resume } = fakeContext({ suspended: true });
    const fetchFile = fileFetch();
    const play = createChimePlayer({
      createContext: () => context,
      fetchFile,
      createElement: () => Promise.reject(new Error("not expected")),
    });
    await play("/sounds/chime-focus.mp3");
    await play("/sounds/chime-focus.mp3");
    expect(resume).toHaveBeenCalledTimes(1);
    expect(fetchFile).toHaveBeenCalledTimes(1);
    const once = { buffer: { bytes: 16 }, gain: 0.6, reachesOutput: true };
    expect(played).toEqual([once, once]);
  });

  it.each([
    { what: "a failed fetch", status: 404, decodeFails: false },
    { what: "a failed decode", status: 200, decodeFails: true },
  ])("falls back to a media element at 0.6 after $what", async ({ status, decodeFails }) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const element = { volume: 1, play: vi.fn(async () => {}) };
    const play = createChimePlayer({
      createContext: () => fakeContext({ decodeFails }).context,
      fetchFile: fileFetch(status),
      createElement: async () => element,
    });
    await play("/sounds/chime-break.mp3");
    expect(element.play).toHaveBeenCalledTimes(1);
    expect(element.volume).toBe(0.6);
    expect(error).not.toHaveBeenCalled();
  });

  it("logs both failures when the fallback fails too, and never throws", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const play = createChimePlayer({
      createContext: () => fakeContext().context,
      fetchFile: fileFetch(404),
      createElement: async () => ({
        volume: 1,
        play: () => Promise.reject(new Error("NotAllowedError")),
      }),
    });
    await expect(play("/sounds/chime-focus.mp3")).resolves.toBeUndefined();
    expect(error.mock.calls).toEqual([
      [
        "[pomodoro] Failed to play chime:",
        new Error('Unable to load pomodoro chime "/sounds/chime-focus.mp3" (404)'),
      ],
      ["[pomodoro] Fallback audio element playback failed:", new Error("NotAllowedError")],
    ]);
  });
});
