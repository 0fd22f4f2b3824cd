import { describe, expect, it } from "vitest";
import { createStorage, MemoryStore } from "../../src/storage";
import { commandNames, makePlayer, settle, withFakeCaptureGlobals } from "./fakes";

const KEY = "hushwave:nativeOutputDevice";

/** A player over a store that already holds `stored` (raw text) for the device choice. */
function playerWithStored(stored: string | null) {
  const kv = new MemoryStore();
  if (stored !== null) kv.setItem(KEY, stored);
  const item = createStorage(kv).defineItem<string | null>("local:nativeOutputDevice", {
    fallback: null,
  });
  return { ...makePlayer({ nativeOutputDeviceItem: item }), kv };
}

const startedOn = (made: ReturnType<typeof makePlayer>) =>
  made.host.calls
    .filter((c) => c.name === "start_native_output_playback")
    .map((c) => c.args.deviceId);

withFakeCaptureGlobals();

describe("native output device choice", () => {
  it.each([
    ["a stored device", JSON.stringify("pulse:fake_sink_48k"), "pulse:fake_sink_48k"],
    ["nothing stored", null, null],
    ["a stored value that is no id", "42", null],
    ["unreadable text", "{not json", null],
  ])("%s: read at creation and used by the next capture start", async (_, stored, expected) => {
    const made = playerWithStored(stored);
    await settle();
    expect(made.player.getState().nativeOutputDeviceId).toBe(expected);
    await made.player.startSystemCapture();
    expect(startedOn(made)).toEqual([expected]);
  });

  it("a choice made before the stored one is read wins, and is stored", async () => {
    const made = playerWithStored(JSON.stringify("pulse:old"));
    await made.player.setNativeOutputDevice("pulse:new");
    await settle();
    expect(made.player.getState().nativeOutputDeviceId).toBe("pulse:new");
    expect(made.kv.getItem(KEY)).toBe(JSON.stringify("pulse:new"));
  });

  it("without a capture the choice is only stored: nothing plays", async () => {
    const made = playerWithStored(null);
    await made.player.setNativeOutputDevice("pulse:fake_sink_48k");
    expect(commandNames(made.host)).toEqual([]);
    expect(made.kv.getItem(KEY)).toBe(JSON.stringify("pulse:fake_sink_48k"));
  });

  it("during a capture it moves native playback; a device at another rate falls back visibly, and back again recovers", async () => {
    const made = playerWithStored(null);
    const { player, engine } = made;
    await player.startSystemCapture("pid:4242");

    await player.setNativeOutputDevice("pulse:fake_sink_48k");
    expect(commandNames(made.host).slice(-3)).toEqual([
      "stop_native_output_playback",
      "start_native_output_playback",
      "get_native_output_playback_status",
    ]);
    expect(player.getState()).toMatchObject({
      nativeOutputDeviceId: "pulse:fake_sink_48k",
      nativePlaybackActive: true,
      nativePlaybackError: null,
    });

    await player.setNativeOutputDevice("pulse:fake_headphones");
    expect(player.getState()).toMatchObject({
      systemCaptureActive: true,
      nativeOutputDeviceId: "pulse:fake_headphones",
      nativePlaybackActive: false,
      nativePlaybackError:
        "Native playback is running at 44100 Hz, but the web audio graph is 48000 Hz.",
    });
    expect(engine.monitor).toBe(true);

    await player.setNativeOutputDevice(null);
    expect(player.getState()).toMatchObject({
      nativePlaybackActive: true,
      nativePlaybackError: null,
    });
    expect(engine.monitor).toBe(false);
    expect(startedOn(made)).toEqual([null, "pulse:fake_sink_48k", "pulse:fake_headphones", null]);
    expect(made.kv.getItem(KEY)).toBe("null");
  });
});

describe("host lists pass through unchanged", () => {
  it.each([
    ["listSystemCaptureTargets", "list_capture_targets"],
    ["listNativeOutputDevices", "list_native_output_devices"],
    ["getNativeOutputRoutingStatus", "get_native_output_routing_status"],
  ] as const)("%s answers %s", async (operation, command) => {
    const { player, host } = makePlayer();
    const answer = { from: command, entries: [{ id: "x", isDefault: true }] };
    host.on(command, () => answer);
    await expect(player[operation]()).resolves.toEqual(answer);
  });
});
