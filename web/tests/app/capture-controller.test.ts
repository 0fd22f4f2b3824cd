import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  type CapturePlayer,
  type CaptureViewState,
  createCaptureController,
  type DeviceEvents,
} from "../../src/app/controllers/capture";
import { createWindowItems } from "../../src/app/controllers/settings-items";
import type { CaptureTarget, NativeOutputDevice } from "../../src/player/capture-types";
import { initialPlayerState } from "../../src/player/player-state";
import { createStorage, initStorage, MemoryStore, resetStorageForTests } from "../../src/storage";

const target = (id: string, name: string, bundleId: string | null = null): CaptureTarget => ({
  id,
  kind: id === "system" ? "system" : "application",
  name,
  bundleId,
  processId: null,
  isCurrentProcess: false,
  iconBase64: null,
});

const SYSTEM = target("system", "Entire System");
const FIREFOX = target("pid:10", "Firefox", "org.mozilla.firefox");
const MPV = target("pid:20", "mpv");

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakePlayer() {
  const state: CaptureViewState = initialPlayerState();
  const listeners = new Set<(s: CaptureViewState) => void>();
  const calls: string[] = [];
  const notify = (patch: Partial<CaptureViewState>) => {
    Object.assign(state, patch);
    for (const l of listeners) l({ ...state });
  };
  let answerTargets: () => Promise<CaptureTarget[]> = async () => [SYSTEM, FIREFOX, MPV];
  let answerDevices: () => Promise<NativeOutputDevice[]> = async () => [
    { id: "pulse:speakers", name: "Speakers", isDefault: true },
  ];
  let answerWebDevices: () => Promise<unknown> = async () => [];
  const player: CapturePlayer = {
    getState: () => ({ ...state }),
    subscribe(l) {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    async startSystemCapture(id) {
      calls.push(`start ${id}`);
    },
    async stopSystemCapture() {
      calls.push("stop");
      notify({ systemCaptureActive: false, systemCaptureTargetId: null });
    },
    listSystemCaptureTargets: () => {
      calls.push("list");
      return answerTargets();
    },
    listNativeOutputDevices: () => answerDevices(),
    getNativeOutputRoutingStatus: async () => ({
      backend: "pulse",
      available: true,
      defaultDeviceName: "Speakers",
      deviceCount: 1,
      reason: null,
    }),
    async setNativeOutputDevice(id) {
      calls.push(`output ${id}`);
      notify({ nativeOutputDeviceId: id });
    },
    listOutputDevices: () => answerWebDevices(),
    mediaPlayPause: async () => {
      calls.push("media play-pause");
    },
    mediaNext: async () => {
      calls.push("media next");
    },
    mediaPrevious: async () => {
      calls.push("media previous");
      throw new Error("Media command 'previous' failed — no active media session");
    },
    mediaSeekTo: async (seconds) => {
      calls.push(`seek ${seconds}`);
    },
    setVolume(v) {
      calls.push(`volume ${v}`);
    },
    toggleMute() {
      calls.push("mute");
    },
  };
  return {
    player,
    state,
    calls,
    notify,
    answerTargets: (f: typeof answerTargets) => {
      answerTargets = f;
    },
    answerDevices: (f: typeof answerDevices) => {
      answerDevices = f;
    },
    answerWebDevices: (f: typeof answerWebDevices) => {
      answerWebDevices = f;
    },
  };
}

function fakeDeviceEvents() {
  const listeners = new Set<() => void>();
  const events: DeviceEvents = {
    addEventListener: (_, l) => listeners.add(l),
    removeEventListener: (_, l) => listeners.delete(l),
  };
  const fire = () => {
    for (const l of listeners) l();
  };
  return { events, fire, count: () => listeners.size };
}

describe("capture controller", () => {
  let store: MemoryStore;
  beforeEach(() => {
    resetStorageForTests();
    store = new MemoryStore();
    initStorage(createStorage(store));
  });

  let close: (() => void) | null = null;
  afterEach(() => close?.());

  const make = (fake: ReturnType<typeof fakePlayer>, deviceEvents: DeviceEvents | null = null) => {
    const capture = createCaptureController({
      player: fake.player,
      pinnedSources: createWindowItems().pinnedSources,
      deviceEvents,
    });
    close = capture.close;
    return capture;
  };

  it("opens with the stored pins applied to the host's list, and stores a toggle normalised", async () => {
    store.setItem(
      "hushwave:pinnedSources",
      JSON.stringify([{ id: "pid:20", name: " mpv " }, { name: "no id" }, { id: "pid:20" }]),
    );
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    expect(capture.pinned.value).toEqual([{ id: "pid:20", name: "mpv", bundleId: null }]);
    expect(capture.shown.value.map((t) => t.id)).toEqual(["system", "pid:20", "pid:10"]);

    await capture.togglePin(FIREFOX);
    expect(JSON.parse(store.getItem("hushwave:pinnedSources") ?? "null")).toEqual([
      { id: "pid:20", name: "mpv", bundleId: null },
      { id: "org.mozilla.firefox", name: "Firefox", bundleId: "org.mozilla.firefox" },
    ]);
    expect(capture.isPinned(FIREFOX)).toBe(true);
    await capture.togglePin(MPV);
    expect(capture.shown.value.map((t) => t.id)).toEqual(["system", "pid:10", "pid:20"]);
  });

  it("puts a pin back when it cannot be stored", async () => {
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    const refused = vi.spyOn(store, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await capture.togglePin(MPV);
    expect(capture.pinned.value).toEqual([]);
    expect(error).toHaveBeenCalledWith(
      "[capture] storing the pinned sources failed:",
      expect.any(Error),
    );
    refused.mockRestore();
    error.mockRestore();
  });

  it.each<[string, string, CaptureTarget[], string]>([
    ["keeps a selection that is still listed", "pid:20", [SYSTEM, FIREFOX, MPV], "pid:20"],
    ["falls back to the host's first entry", "pid:99", [FIREFOX, SYSTEM], "pid:10"],
    ["selects system when the list is empty", "pid:99", [], "system"],
  ])("refresh %s", async (_, selected, list, expected) => {
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    capture.selectedId.value = selected;
    fake.answerTargets(async () => list);
    await capture.refresh();
    expect(capture.selectedId.value).toBe(expected);
    expect(capture.targets.value).toEqual(list);
  });

  it.each<[string, unknown, string]>([
    ["an error's message", new Error("host gone"), "Couldn't load capture targets: host gone"],
    ["an error text", "no bus", "Couldn't load capture targets: no bus"],
    ["an empty message", new Error(""), "Couldn't load capture targets: Unknown error"],
    ["nothing at all", undefined, "Couldn't load capture targets: Unknown error"],
  ])("a failed refresh empties the list and shows %s", async (_, failure, text) => {
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    expect(capture.shown.value).toHaveLength(3);
    fake.answerTargets(() => Promise.reject(failure));
    await capture.refresh();
    expect(capture.shown.value).toEqual([]);
    expect(capture.listError.value).toBe(text);
    expect(capture.loading.value).toBe(false);

    fake.answerTargets(async () => [SYSTEM]);
    await capture.refresh();
    expect(capture.listError.value).toBeNull();
  });

  it("keeps only the latest of overlapping refreshes, loading until it answers", async () => {
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    const first = deferred<CaptureTarget[]>();
    const second = deferred<CaptureTarget[]>();
    fake.answerTargets(() => first.promise);
    const one = capture.refresh();
    fake.answerTargets(() => second.promise);
    const two = capture.refresh();
    expect(capture.loading.value).toBe(true);
    second.resolve([SYSTEM, MPV]);
    await two;
    first.resolve([SYSTEM, FIREFOX]);
    await one;
    expect(capture.targets.value.map((t) => t.id)).toEqual(["system", "pid:20"]);
    expect(capture.loading.value).toBe(false);
  });

  it("starts the chosen row's target once at a time, through the start the player has now", async () => {
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    const pending = deferred<void>();
    // A wrapper installed after the view was built (the message controller's) must be the one used.
    fake.player.startSystemCapture = (id) => {
      fake.calls.push(`wrapped start ${id}`);
      return pending.promise;
    };
    const started = capture.choose("pid:20");
    expect(capture.selectedId.value).toBe("pid:20");
    expect(capture.starting.value).toBe(true);
    await capture.choose("pid:10");
    expect(capture.selectedId.value).toBe("pid:20");
    pending.resolve();
    await started;
    expect(capture.starting.value).toBe(false);
    expect(fake.calls.filter((c) => c.includes("start"))).toEqual(["wrapped start pid:20"]);
  });

  it("follows the running capture's target and lists again when the capture ends", async () => {
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    fake.notify({ systemCaptureActive: true, systemCaptureTargetId: "pid:10" });
    expect(capture.selectedId.value).toBe("pid:10");
    expect(capture.state.value.systemCaptureActive).toBe(true);
    const listed = fake.calls.filter((c) => c === "list").length;
    await capture.stop();
    expect(capture.state.value.systemCaptureActive).toBe(false);
    expect(fake.calls.filter((c) => c === "list")).toHaveLength(listed + 1);
  });

  it("does not list sources when it opens on a running capture", async () => {
    const fake = fakePlayer();
    fake.state.systemCaptureActive = true;
    fake.state.systemCaptureTargetId = "pid:20";
    const capture = make(fake);
    await capture.open();
    expect(fake.calls).not.toContain("list");
    expect(capture.selectedId.value).toBe("pid:20");
  });

  it("loads the native outputs at opening and on a device change, until closed", async () => {
    const fake = fakePlayer();
    const devices = fakeDeviceEvents();
    const capture = make(fake, devices.events);
    await capture.open();
    expect(capture.devices.value.map((d) => d.name)).toEqual(["Speakers"]);
    expect(capture.outputErrors.value).toEqual([]);

    fake.answerDevices(async () => [
      { id: "pulse:speakers", name: "Speakers", isDefault: true },
      { id: "pulse:usb", name: "USB DAC", isDefault: false },
    ]);
    devices.fire();
    await vi.waitFor(() => expect(capture.devices.value).toHaveLength(2));
    capture.close();
    expect(devices.count()).toBe(0);
  });

  it.each<[string, () => Promise<NativeOutputDevice[]>, () => Promise<unknown>, string[]]>([
    [
      "a native failure with its message",
      () => Promise.reject(new Error("no sound server")),
      async () => [],
      ["Couldn't load native output status: no sound server"],
    ],
    [
      "a native failure without one",
      () => Promise.reject({}),
      async () => [],
      ["Couldn't load native output status: Unknown error"],
    ],
    [
      "a web output failure",
      async () => [{ id: "pulse:usb", name: "USB DAC", isDefault: false }],
      () => Promise.reject(new Error("denied")),
      ["Couldn't load output devices: denied"],
    ],
  ])("shows %s and keeps the devices last seen", async (_, native, web, texts) => {
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    fake.answerDevices(native);
    fake.answerWebDevices(web);
    await capture.loadOutputs();
    expect(capture.outputErrors.value).toEqual(texts);
    expect(capture.devices.value.length).toBeGreaterThan(0);
  });

  it("chooses the native output device, null for the system default", async () => {
    const fake = fakePlayer();
    const capture = make(fake);
    await capture.open();
    await capture.chooseOutput("pulse:speakers");
    expect(capture.state.value.nativeOutputDeviceId).toBe("pulse:speakers");
    await capture.chooseOutput(null);
    expect(fake.calls.filter((c) => c.startsWith("output"))).toEqual([
      "output pulse:speakers",
      "output null",
    ]);
    expect(capture.state.value.nativeOutputDeviceId).toBeNull();
  });
});
