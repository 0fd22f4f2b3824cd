import { describe, expect, it, vi } from "vitest";
import type { OutputDevice } from "../../src/player/capture-types";
import { createOutputRouting } from "../../src/player/output-routing";
import { initialPlayerState, type PlayerState } from "../../src/player/player-state";
import { createPlayerStore } from "../../src/player/player-store";
import { routingCapabilities } from "../../src/player/routing-capabilities";

const NO_ENUMERATION = "Audio device enumeration is not available in this desktop runtime.";
const NO_SINK_ID = "Processed audio follows the system default output in this desktop runtime.";
const NOT_READY = "Audio engine is not ready.";
const NO_SPEAKER_SELECTION = "Speaker selection is unavailable in this runtime.";

type Listed = { kind?: string; deviceId: string; label?: string };

/** What a runtime offers; absent members are absent in the fake too. */
interface Runtime {
  /** Device list; absent: no `enumerateDevices`; null: no `navigator.mediaDevices` at all. */
  devices?: Listed[] | null;
  /** `setSinkId` on the AudioContext class and on the context. */
  sinkIds?: boolean;
  /** The context's `sinkId` before any routing (only with `sinkIds`). */
  sinkId?: unknown;
  /** `selectAudioOutput`: what the picker resolves with, or an error it rejects with. */
  picker?: Listed | Error;
  /** The engine has no context. */
  noContext?: boolean;
  /** `setSinkId` rejects with this. */
  sinkRefusal?: Error;
}

// What WebKitGTK 2.50 exposes in the host: `enumerateDevices` that lists nothing, no `setSinkId`
// on AudioContext or its instances, no `selectAudioOutput`, no `sinkId`.
const WEBKITGTK: Runtime = { devices: [] };

const SPEAKERS: Listed[] = [
  { deviceId: "default", label: "" },
  { deviceId: "usb", label: "USB DAC" },
  { deviceId: "hdmi", label: "HDMI Out" },
];

function fakeRuntime(runtime: Runtime) {
  const routed: string[] = [];
  const context = {
    ...(runtime.sinkIds
      ? {
          sinkId: runtime.sinkId ?? "",
          async setSinkId(this: { sinkId: unknown }, id: string) {
            if (runtime.sinkRefusal) throw runtime.sinkRefusal;
            routed.push(id);
            this.sinkId = id;
          },
        }
      : {}),
  };
  class FakeAudioContext {}
  if (runtime.sinkIds) {
    Object.assign(FakeAudioContext.prototype, { setSinkId: context.setSinkId });
  }
  const mediaDevices: Record<string, unknown> = {};
  if (runtime.devices) {
    const devices = runtime.devices;
    mediaDevices.enumerateDevices = async () =>
      devices.map((d) => ({ kind: "audiooutput", label: "", ...d }));
  }
  const picker = runtime.picker;
  if (picker) {
    mediaDevices.selectAudioOutput = async () => {
      if (picker instanceof Error) throw picker;
      return { kind: "audiooutput", label: "", ...picker };
    };
  }
  const scope = {
    navigator: runtime.devices === null ? {} : { mediaDevices },
    AudioContext: FakeAudioContext,
  } as unknown as typeof globalThis;
  return { scope, context: context as unknown as AudioContext, routed };
}

function setup(runtime: Runtime, initial: Partial<PlayerState> = {}) {
  const { scope, context, routed } = fakeRuntime(runtime);
  const store = createPlayerStore({ ...initialPlayerState(), ...initial });
  const ensureEngine = vi.fn(async () => {});
  // The player's step of the same name, over the same runtime.
  const refreshRoutingState = (extra: Partial<PlayerState> = {}) => {
    const caps = routingCapabilities(scope);
    store.patch({
      outputDeviceRoutingSupported: caps.supported,
      outputDeviceRoutingCanPrompt: caps.canPrompt,
      outputDeviceRoutingReason: caps.reason,
      ...extra,
    });
  };
  const routing = createOutputRouting({
    store,
    ensureEngine,
    context: () => (runtime.noContext ? null : context),
    refreshRoutingState,
    scope,
  });
  const routingFields = () => {
    const s = store.getState();
    return {
      id: s.outputDeviceId,
      name: s.outputDeviceName,
      supported: s.outputDeviceRoutingSupported,
      canPrompt: s.outputDeviceRoutingCanPrompt,
      reason: s.outputDeviceRoutingReason,
    };
  };
  return { routing, store, context, routed, ensureEngine, routingFields };
}

const entry = (id: string, label: string): OutputDevice => ({
  id,
  label,
  isDefault: id === "default",
});
const DEFAULT_ENTRY = entry("default", "System Default");

describe("routing capabilities", () => {
  // [runtime, supported, canPrompt, reason]
  it.each<[string, Runtime, boolean, boolean, string | null]>([
    ["WebKitGTK", WEBKITGTK, false, false, NO_SINK_ID],
    ["no navigator.mediaDevices", { devices: null }, false, false, NO_ENUMERATION],
    [
      "setSinkId but no enumeration",
      { devices: undefined, sinkIds: true },
      false,
      false,
      NO_ENUMERATION,
    ],
    ["enumeration and setSinkId", { devices: [], sinkIds: true }, true, false, null],
    ["and a picker", { devices: [], sinkIds: true, picker: { deviceId: "x" } }, true, true, null],
    [
      "a picker but no setSinkId",
      { devices: [], picker: { deviceId: "x" } },
      false,
      true,
      NO_SINK_ID,
    ],
  ])("%s", (_name, runtime, supported, canPrompt, reason) => {
    expect(routingCapabilities(fakeRuntime(runtime).scope)).toEqual({
      supported,
      canPrompt,
      reason,
    });
  });

  it("does not count a setSinkId member that is not a function, nor a missing AudioContext", () => {
    const { scope } = fakeRuntime({ devices: [] });
    Object.assign(scope.AudioContext.prototype, { setSinkId: undefined });
    expect(routingCapabilities(scope).reason).toBe(NO_SINK_ID);
    delete (scope as { AudioContext?: unknown }).AudioContext;
    expect(routingCapabilities(scope)).toEqual({
      supported: false,
      canPrompt: false,
      reason: NO_SINK_ID,
    });
  });
});

describe("listOutputDevices", () => {
  // [case, runtime devices, listed entries]
  it.each<[string, Listed[] | undefined, OutputDevice[]]>([
    ["no enumeration: nothing, not even the default", undefined, []],
    ["WebKitGTK lists nothing: the default alone", [], [DEFAULT_ENTRY]],
    [
      "inputs are not outputs",
      [
        { kind: "audioinput", deviceId: "mic", label: "Mic" },
        { kind: "videoinput", deviceId: "cam", label: "Cam" },
      ],
      [DEFAULT_ENTRY],
    ],
    [
      "an empty id is skipped and the first of two equal ids wins",
      [
        { deviceId: "", label: "Ghost" },
        { deviceId: "usb", label: "USB DAC" },
        { deviceId: "usb", label: "USB DAC again" },
      ],
      [DEFAULT_ENTRY, entry("usb", "USB DAC")],
    ],
    [
      "a nameless third output, counted after skipped entries, is Audio Output 3",
      [
        { deviceId: "a", label: "Alpha" },
        { deviceId: "", label: "" },
        { deviceId: "a", label: "" },
        { deviceId: "b", label: "   " },
        { deviceId: "c", label: "" },
      ],
      [
        DEFAULT_ENTRY,
        entry("a", "Alpha"),
        entry("b", "Audio Output 2"),
        entry("c", "Audio Output 3"),
      ],
    ],
    [
      "a listed default is not doubled, keeps its trimmed label and goes first; the rest by label",
      [
        { deviceId: "z", label: "Zeta" },
        { deviceId: "default", label: "  Default - Speakers " },
        { deviceId: "b", label: "beta" },
        { deviceId: "a", label: "Alpha" },
      ],
      [
        entry("default", "Default - Speakers"),
        entry("a", "Alpha"),
        entry("b", "beta"),
        entry("z", "Zeta"),
      ],
    ],
    ["a nameless listed default is System Default", SPEAKERS.slice(0, 1), [DEFAULT_ENTRY]],
  ])("%s", async (_name, devices, expected) => {
    const { routing } = setup({ devices });
    expect(await routing.listOutputDevices()).toEqual(expected);
  });

  // [case, runtime, state before, device id and name after]
  it.each<[string, Runtime, Partial<PlayerState>, [string, string]]>([
    [
      "no enumeration keeps the chosen device",
      { devices: undefined },
      { outputDeviceId: "usb", outputDeviceName: "USB DAC" },
      ["usb", "USB DAC"],
    ],
    [
      "WebKitGTK: the default",
      WEBKITGTK,
      { outputDeviceId: "default", outputDeviceName: "System Default" },
      ["default", "System Default"],
    ],
    [
      "the context's sink wins over the stored id",
      { devices: SPEAKERS, sinkIds: true, sinkId: "hdmi" },
      { outputDeviceId: "usb", outputDeviceName: "USB DAC" },
      ["hdmi", "HDMI Out"],
    ],
    [
      "an empty sink id (the runtime's default) picks the default entry",
      { devices: SPEAKERS, sinkIds: true, sinkId: "" },
      { outputDeviceId: "usb", outputDeviceName: "USB DAC" },
      ["default", "System Default"],
    ],
    [
      "a sink that is not a string falls back to the stored id",
      { devices: SPEAKERS, sinkIds: true, sinkId: { type: "none" } },
      { outputDeviceId: "usb", outputDeviceName: "old name" },
      ["usb", "USB DAC"],
    ],
    [
      "a device that went away falls back to the default entry",
      { devices: SPEAKERS, sinkIds: true, sinkId: "bluetooth" },
      { outputDeviceId: "bluetooth", outputDeviceName: "Headset" },
      ["default", "System Default"],
    ],
    [
      "without enumeration or names, the default name",
      { devices: null },
      { outputDeviceId: "", outputDeviceName: "" },
      ["default", "System Default"],
    ],
  ])("%s", async (_name, runtime, before, [id, name]) => {
    const { routing, routingFields } = setup(runtime, before);
    await routing.listOutputDevices();
    expect(routingFields()).toMatchObject({ id, name });
  });

  it("refreshes the capabilities with the list: WebKitGTK says why it cannot route", async () => {
    const { routing, routingFields } = setup(WEBKITGTK, { outputDeviceRoutingSupported: true });
    await routing.listOutputDevices();
    expect(routingFields()).toEqual({
      id: "default",
      name: "System Default",
      supported: false,
      canPrompt: false,
      reason: NO_SINK_ID,
    });
  });
});

describe("setOutputDevice", () => {
  const USB = { outputDeviceId: "usb", outputDeviceName: "USB DAC" };

  // [case, runtime, id asked for, rejection text, device routed to, state after]
  it.each<[string, Runtime, string, string | null, string[], [string, string]]>([
    [
      "no context",
      { devices: SPEAKERS, sinkIds: true, noContext: true },
      "hdmi",
      NOT_READY,
      [],
      ["usb", "USB DAC"],
    ],
    ["WebKitGTK: no switch is claimed", WEBKITGTK, "hdmi", NO_SINK_ID, [], ["usb", "USB DAC"]],
    [
      "no enumeration",
      { devices: undefined, sinkIds: true },
      "hdmi",
      NO_ENUMERATION,
      [],
      ["usb", "USB DAC"],
    ],
    [
      "a listed device",
      { devices: SPEAKERS, sinkIds: true },
      "hdmi",
      null,
      ["hdmi"],
      ["hdmi", "HDMI Out"],
    ],
    [
      "a device the list does not show is named by the default entry",
      { devices: SPEAKERS, sinkIds: true },
      "bluetooth",
      null,
      ["bluetooth"],
      ["default", "System Default"],
    ],
  ])("%s", async (_name, runtime, id, failure, routedTo, [afterId, afterName]) => {
    const { routing, routed, ensureEngine, routingFields } = setup(runtime, USB);
    const outcome = routing.setOutputDevice(id);
    if (failure) await expect(outcome).rejects.toThrow(failure);
    else await outcome;
    expect(ensureEngine).toHaveBeenCalledOnce();
    expect(routed).toEqual(routedTo);
    expect(routingFields()).toMatchObject({ id: afterId, name: afterName });
  });

  it("WebKitGTK: refreshes the capabilities before it refuses", async () => {
    const { routing, routingFields } = setup(WEBKITGTK, { outputDeviceRoutingReason: null });
    await expect(routing.setOutputDevice("hdmi")).rejects.toThrow(NO_SINK_ID);
    expect(routingFields()).toMatchObject({ supported: false, reason: NO_SINK_ID });
  });

  it("passes the runtime's refusal through and leaves the state alone", async () => {
    const refusal = new DOMException("Requested device not found", "NotFoundError");
    const { routing, store } = setup(
      { devices: SPEAKERS, sinkIds: true, sinkRefusal: refusal },
      USB,
    );
    const before = store.getState();
    await expect(routing.setOutputDevice("hdmi")).rejects.toBe(refusal);
    expect(store.getState()).toEqual(before);
  });
});

describe("promptForOutputDevice", () => {
  it.each<[string, Runtime, string]>([
    ["WebKitGTK", WEBKITGTK, NO_SINK_ID],
    ["routing without a picker", { devices: SPEAKERS, sinkIds: true }, NO_SPEAKER_SELECTION],
  ])("%s: refuses with the reason and asks no one", async (_name, runtime, text) => {
    const { routing, routed, ensureEngine, routingFields } = setup(runtime);
    await expect(routing.promptForOutputDevice()).rejects.toThrow(text);
    expect(ensureEngine).not.toHaveBeenCalled();
    expect(routed).toEqual([]);
    expect(routingFields()).toMatchObject({ id: "default", canPrompt: false });
  });

  it("a cancelled picker rejects with the runtime's error and changes nothing", async () => {
    const cancelled = new DOMException("The user dismissed the prompt", "NotAllowedError");
    const { routing, store, routed, ensureEngine } = setup(
      { devices: SPEAKERS, sinkIds: true, picker: cancelled },
      { outputDeviceId: "usb", outputDeviceName: "USB DAC" },
    );
    const before = store.getState();
    await expect(routing.promptForOutputDevice()).rejects.toBe(cancelled);
    expect(store.getState()).toEqual(before);
    expect(routed).toEqual([]);
    expect(ensureEngine).not.toHaveBeenCalled();
  });

  // [case, runtime, device routed to, state after]
  it.each<[string, Runtime, string[], [string, string]]>([
    [
      "a listed choice takes the list's label",
      { devices: SPEAKERS, sinkIds: true, picker: { deviceId: "hdmi", label: "picked" } },
      ["hdmi"],
      ["hdmi", "HDMI Out"],
    ],
    [
      "an unlisted choice is named by the default entry",
      { devices: SPEAKERS, sinkIds: true, picker: { deviceId: "bt", label: "Headset" } },
      ["bt"],
      ["default", "System Default"],
    ],
    [
      "without enumeration the choice names itself, trimmed",
      { sinkIds: true, picker: { deviceId: "bt", label: "  Headset " } },
      ["bt"],
      ["bt", "Headset"],
    ],
    [
      "a nameless choice without enumeration is System Default",
      { sinkIds: true, picker: { deviceId: "bt", label: "" } },
      ["bt"],
      ["bt", "System Default"],
    ],
  ])("%s", async (_name, runtime, routedTo, [id, name]) => {
    const { routing, routed, routingFields } = setup(runtime);
    await routing.promptForOutputDevice();
    expect(routed).toEqual(routedTo);
    expect(routingFields()).toMatchObject({ id, name });
  });

  it("fails after the pick when the engine has no context", async () => {
    const { routing, routed, routingFields } = setup({
      devices: SPEAKERS,
      sinkIds: true,
      picker: { deviceId: "hdmi" },
      noContext: true,
    });
    await expect(routing.promptForOutputDevice()).rejects.toThrow(NOT_READY);
    expect(routed).toEqual([]);
    expect(routingFields()).toMatchObject({ id: "default" });
  });
});

describe("routeContextToDevice", () => {
  it("fails with the unavailability text on a context without setSinkId (WebKitGTK)", async () => {
    const { routing, context } = setup(WEBKITGTK);
    await expect(routing.routeContextToDevice(context, "usb")).rejects.toThrow(NO_SINK_ID);
  });

  it("routes the given context, and lets the runtime's refusal through", async () => {
    const { routing, context, routed } = setup({ devices: SPEAKERS, sinkIds: true });
    await routing.routeContextToDevice(context, "usb");
    expect([routed, (context as unknown as { sinkId: string }).sinkId]).toEqual([["usb"], "usb"]);
    const refusal = new DOMException("denied", "NotAllowedError");
    const refusing = setup({ devices: SPEAKERS, sinkIds: true, sinkRefusal: refusal });
    await expect(refusing.routing.routeContextToDevice(refusing.context, "usb")).rejects.toBe(
      refusal,
    );
  });
});
