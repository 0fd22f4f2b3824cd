import { describe, expect, it } from "vitest";
import {
  bufferLatencyText,
  captureTargetLine,
  nativeOutputLine,
} from "../../src/app/model/capture-card";

describe("capture card texts", () => {
  it.each<[boolean, number | null, string]>([
    [true, null, "Buffering…"],
    [true, 85, "Buffering…"],
    [false, 85.4, "85 ms"],
    [false, 0, "0 ms"],
    [false, null, "–"],
  ])("buffering %s with latency %s reads %s", (buffering, latency, text) => {
    expect(
      bufferLatencyText({
        systemCaptureBuffering: buffering,
        systemCaptureBufferLatencyMs: latency,
      }),
    ).toBe(text);
  });

  it.each<[string | null, string]>([
    ["Firefox", "Firefox"],
    [null, "Capturing & processing"],
  ])("target %s reads %s", (name, text) => {
    expect(captureTargetLine({ systemCaptureTargetName: name })).toBe(text);
  });

  it.each<[boolean, string | null, { native: boolean; text: string }]>([
    [true, "USB DAC", { native: true, text: "USB DAC" }],
    [true, null, { native: true, text: "System Default" }],
    [false, "USB DAC", { native: false, text: "Sound plays through the web view's output" }],
  ])("native playback %s on %s", (active, device, line) => {
    expect(
      nativeOutputLine({ nativePlaybackActive: active, nativePlaybackDeviceName: device }),
    ).toEqual(line);
  });
});
