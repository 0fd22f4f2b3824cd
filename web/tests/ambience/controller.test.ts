import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type AmbientSound, BUILT_IN_AMBIENT_SOUNDS } from "../../src/init-shared/ambient-catalog";
import {
  createAmbientController,
  type LayerElement,
} from "../../src/init-shared/ambient-controller";
import type { AmbientState } from "../../src/init-shared/ambient-state";

/** A media element that plays whatever it is given, unless its address is in `failing`. */
class FakeElement implements LayerElement {
  loop = false;
  volume = 1;
  src = "";
  error: { code: number; message: string } | null = null;
  paused = true;
  private readonly onError: (() => void)[] = [];
  constructor(private readonly failing: Set<string>) {}
  async play(): Promise<void> {
    if (this.failing.has(this.src)) {
      this.error = { code: 4, message: "MEDIA_ERR_SRC_NOT_SUPPORTED" };
      for (const listener of this.onError) listener();
      throw new Error("NotSupportedError");
    }
    this.paused = false;
  }
  pause(): void {
    this.paused = true;
  }
  load(): void {}
  removeAttribute(name: string): void {
    if (name === "src") this.src = "";
  }
  addEventListener(_type: "error", listener: () => void): void {
    this.onError.push(listener);
  }
}

function harness(options: { failing?: string[]; localFails?: boolean } = {}) {
  const failing = new Set(options.failing ?? []);
  const elements: FakeElement[] = [];
  const released: string[] = [];
  const controller = createAmbientController({
    createElement: () => {
      const element = new FakeElement(failing);
      elements.push(element);
      return element;
    },
    localUrl: async (path) => {
      if (options.localFails) throw new Error("404");
      return `blob:${path}`;
    },
    releaseUrl: (url) => released.push(url),
  });
  return { controller, elements, released };
}

const mix = (master: number, layers: [string, boolean, number][]): AmbientState => ({
  masterVolume: master,
  layers: layers.map(([id, enabled, volume]) => ({ id, enabled, volume })),
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("ambient controller", () => {
  beforeEach(() => {
    for (const level of ["info", "warn", "error"] as const) {
      vi.spyOn(console, level).mockImplementation(() => {});
    }
  });
  afterEach(() => vi.restoreAllMocks());

  it("plays each enabled layer on a looping element at its level × master", async () => {
    const { controller, elements } = harness();
    controller.setCatalog("https://s.example/ambient/", BUILT_IN_AMBIENT_SOUNDS);
    controller.applyState(
      mix(0.5, [
        ["rain-1", true, 0.8],
        ["fire-1", true, 0.4],
        ["wind", false, 1],
      ]),
    );
    await settle();
    expect(elements.map((e) => [e.src, e.volume, e.loop, e.paused])).toEqual([
      ["https://s.example/ambient/rain-1.mp3", 0.4, true, false],
      ["https://s.example/ambient/fire-1.mp3", 0.2, true, false],
    ]);
    // Master 0 silences every layer but keeps it playing.
    controller.applyState(
      mix(0, [
        ["rain-1", true, 0.8],
        ["fire-1", true, 0.4],
      ]),
    );
    expect(elements.map((e) => [e.volume, e.paused])).toEqual([
      [0, false],
      [0, false],
    ]);
    expect(controller.activeIds()).toEqual(["rain-1", "fire-1"]);
    expect(elements).toHaveLength(2);
  });

  it("stops a disabled layer at once: paused, its source cleared and released", async () => {
    const { controller, elements, released } = harness();
    controller.setCatalog("", BUILT_IN_AMBIENT_SOUNDS);
    controller.applyState(mix(0.5, [["rain-2", true, 1]]));
    await settle();
    expect(elements[0]?.src).toBe("blob:/sounds/ambience/rain-2.ogg");
    controller.applyState(mix(0.5, [["rain-2", false, 1]]));
    expect(elements[0]).toMatchObject({ paused: true, src: "" });
    expect(released).toEqual(["blob:/sounds/ambience/rain-2.ogg"]);
    expect(controller.activeIds()).toEqual([]);
  });

  it("falls back to the local file when the remote one fails", async () => {
    const { controller, elements } = harness({ failing: ["https://s.example/a/waves-1.mp3"] });
    controller.setCatalog("https://s.example/a", BUILT_IN_AMBIENT_SOUNDS);
    controller.applyState(mix(1, [["waves-1", true, 0.5]]));
    await settle();
    await settle();
    expect(elements).toHaveLength(1);
    expect(elements[0]).toMatchObject({ src: "blob:/sounds/ambience/waves-1.ogg", paused: false });
    expect(controller.failedIds().size).toBe(0);
    expect(console.error).toHaveBeenCalledWith(
      '[Ambient] Audio error for "waves-1": code=4, message=MEDIA_ERR_SRC_NOT_SUPPORTED',
    );
  });

  it.each([
    {
      what: "a sound with no local file and no sample server",
      base: "",
      id: "cafe-1",
      failing: [],
      log: ["warn", '[Ambient] Cannot start layer "cafe-1": sound=true, baseUrl=""'],
    },
    {
      what: "a sound that is not in the catalog",
      base: "https://s.example/a",
      id: "nothing",
      failing: [],
      log: [
        "warn",
        '[Ambient] Cannot start layer "nothing": sound=false, baseUrl="https://s.example/a"',
      ],
    },
    {
      what: "a remote file that fails with no local one",
      base: "https://s.example/a",
      id: "office",
      failing: ["https://s.example/a/office.mp3"],
      log: [
        "error",
        '[Ambient] Audio error for "office": code=4, message=MEDIA_ERR_SRC_NOT_SUPPORTED',
      ],
    },
  ])("marks $what as failed, and the others still play", async ({ base, id, failing, log }) => {
    const { controller, elements } = harness({ failing });
    const failures: ReadonlySet<string>[] = [];
    controller.onFailuresChanged((failed) => failures.push(failed));
    controller.setCatalog(base, BUILT_IN_AMBIENT_SOUNDS);
    controller.applyState(
      mix(1, [
        [id, true, 1],
        ["vinyl", true, 1],
      ]),
    );
    await settle();
    expect(failures.at(-1)).toEqual(new Set([id]));
    expect(elements.at(-1)).toMatchObject({ paused: false });
    const [level, text] = log as ["warn" | "error", string];
    expect(console[level]).toHaveBeenCalledWith(text);
  });

  it("marks a layer failed when its local file cannot be loaded", async () => {
    const { controller } = harness({ localFails: true });
    const sounds: AmbientSound[] = BUILT_IN_AMBIENT_SOUNDS.filter((s) => s.id === "wind");
    controller.setCatalog("", sounds);
    controller.applyState(mix(1, [["wind", true, 1]]));
    await settle();
    expect(controller.failedIds()).toEqual(new Set(["wind"]));
  });
});
