import { describe, expect, it } from "vitest";
import {
  type CaptureIdentity,
  matchesCaptureTarget,
  normalizeAppName,
  normalizeBundleId,
  pidFromTargetId,
} from "../../src/player/now-playing-match";

const capturing = (fields: Partial<CaptureIdentity>): CaptureIdentity => ({
  systemCaptureActive: true,
  systemCaptureTargetId: "pid:4242",
  systemCaptureTargetBundleId: null,
  systemCaptureTargetName: null,
  ...fields,
});

const record = (fields: {
  appBundleId?: string | null;
  appProcessId?: number | null;
  appName?: string | null;
}) => ({ appBundleId: null, appProcessId: null, appName: null, ...fields });

describe("the now-playing matcher", () => {
  it.each<[string, CaptureIdentity, ReturnType<typeof record>, boolean]>([
    ["no capture running", capturing({ systemCaptureActive: false }), record({}), false],
    [
      "the whole system, any application",
      capturing({ systemCaptureTargetId: "system" }),
      record({ appBundleId: "org.mpris.vlc", appProcessId: 1 }),
      true,
    ],
    [
      "no target id counts as the system",
      capturing({ systemCaptureTargetId: null }),
      record({ appName: "vlc" }),
      true,
    ],
    [
      "the same pid although the bundle ids differ",
      capturing({ systemCaptureTargetBundleId: "org.example.a" }),
      record({ appBundleId: "org.example.b", appProcessId: 4242 }),
      true,
    ],
    [
      "another pid, another bundle, another name",
      capturing({ systemCaptureTargetBundleId: "org.example.a", systemCaptureTargetName: "A" }),
      record({ appBundleId: "org.example.b", appProcessId: 99, appName: "B" }),
      false,
    ],
    [
      "a helper's bundle id",
      capturing({ systemCaptureTargetBundleId: "com.google.Chrome.helper" }),
      record({ appBundleId: "com.google.Chrome", appProcessId: 1 }),
      true,
    ],
    [
      "one bundle id begins with the other",
      capturing({ systemCaptureTargetBundleId: "com.google.Chrome.canary" }),
      record({ appBundleId: "com.google.chrome", appProcessId: 1 }),
      true,
    ],
    [
      "a helper process's name",
      capturing({ systemCaptureTargetName: "Brave Browser Helper (Renderer)" }),
      record({ appName: "brave browser", appProcessId: 1 }),
      true,
    ],
    [
      "a record that names no application",
      capturing({ systemCaptureTargetBundleId: "org.example.a", systemCaptureTargetName: "A" }),
      record({}),
      true,
    ],
    [
      "a record with only a pid of another process",
      capturing({}),
      record({ appProcessId: 7 }),
      false,
    ],
    [
      "a target that is no pid matches no pid",
      capturing({ systemCaptureTargetId: "process:4242" }),
      record({ appProcessId: 4242, appName: "x" }),
      false,
    ],
  ])("%s: %s", (_name, state, rec, expected) => {
    expect(matchesCaptureTarget(state, rec)).toBe(expected);
  });

  it.each<[string | null, number | null]>([
    ["pid:4242", 4242],
    ["pid:12abc", 12],
    ["pid:", null],
    ["pid:x", null],
    ["system", null],
    [null, null],
  ])("pidFromTargetId(%s) is %s", (id, pid) => {
    expect(pidFromTargetId(id)).toBe(pid);
  });

  it.each<[string | null, string | null]>([
    ["com.google.Chrome.HELPER", "com.google.chrome"],
    ["a.helper.helper", "a.helper"],
    ["org.Example", "org.example"],
    ["", null],
    [null, null],
  ])("normalizeBundleId(%s) is %s", (id, normalized) => {
    expect(normalizeBundleId(id)).toBe(normalized);
  });

  it.each<[string | null, string | null]>([
    ["Brave Browser Helper (Renderer)", "brave browser"],
    ["Google Chrome helper (gpu)", "google chrome"],
    ["Vivaldi Helper (Plugin)", "vivaldi"],
    ["Firefox Helper", "firefox"],
    ["  Spotify  ", "spotify"],
    ["Helper Tool", "helper tool"],
    ["", null],
    [null, null],
  ])("normalizeAppName(%s) is %s", (name, normalized) => {
    expect(normalizeAppName(name)).toBe(normalized);
  });
});
