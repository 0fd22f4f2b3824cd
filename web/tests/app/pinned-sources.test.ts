import { describe, expect, it } from "vitest";
import {
  normalizePinnedSources,
  orderTargets,
  type PinnedSource,
  togglePinned,
} from "../../src/app/model/pinned-sources";
import type { CaptureTarget } from "../../src/player/capture-types";

const target = (id: string, name: string, bundleId: string | null = null): CaptureTarget => ({
  id,
  kind: id === "system" ? "system" : "application",
  name,
  bundleId,
  processId: id.startsWith("pid:") ? Number(id.slice(4)) : null,
  isCurrentProcess: false,
  iconBase64: null,
});

const SYSTEM = target("system", "Entire System");
const FIREFOX = target("pid:10", "Firefox", "org.mozilla.firefox");
const MPV = target("pid:20", "mpv");
const SPOTIFY = target("pid:30", "Spotify", "com.spotify.Client");
const HOST_LIST = [SYSTEM, FIREFOX, MPV, SPOTIFY];

const pin = (id: string, bundleId: string | null = null): PinnedSource => ({
  id,
  name: id,
  bundleId,
});

describe("shown order of the capture targets", () => {
  it.each<[string, PinnedSource[], string[]]>([
    ["nothing pinned keeps the host's order", [], ["system", "pid:10", "pid:20", "pid:30"]],
    [
      "a pinned application moves directly under the system entry",
      [pin("com.spotify.Client", "com.spotify.Client")],
      ["system", "pid:30", "pid:10", "pid:20"],
    ],
    [
      "pinned applications keep the host's order among themselves",
      [pin("com.spotify.Client", "com.spotify.Client"), pin("pid:20")],
      ["system", "pid:20", "pid:30", "pid:10"],
    ],
    [
      "equal bundle identifiers match whatever the process id",
      [{ id: "org.mozilla.firefox", name: "Firefox", bundleId: "org.mozilla.firefox" }],
      ["system", "pid:10", "pid:20", "pid:30"],
    ],
    [
      "differing bundle identifiers do not match even with equal ids",
      [{ id: "pid:10", name: "Firefox", bundleId: "org.other" }],
      ["system", "pid:10", "pid:20", "pid:30"],
    ],
    [
      "without a bundle identifier on one side the ids decide",
      [pin("pid:20", "org.unused")],
      ["system", "pid:20", "pid:10", "pid:30"],
    ],
    [
      "a pinned source the host did not list is not shown",
      [pin("org.gone", "org.gone")],
      ["system", "pid:10", "pid:20", "pid:30"],
    ],
    ["the system entry is never moved by a pin", [pin("system")], HOST_LIST.map((t) => t.id)],
  ])("%s", (_, pinned, expected) => {
    expect(orderTargets(HOST_LIST, pinned).map((t) => t.id)).toEqual(expected);
  });

  it("puts the system entry first even when the host lists it later", () => {
    expect(orderTargets([MPV, SYSTEM], []).map((t) => t.id)).toEqual(["system", "pid:20"]);
  });

  it("returns an unpinned application to its place in the host's order", () => {
    const pinned = togglePinned([], SPOTIFY);
    expect(orderTargets(HOST_LIST, pinned).map((t) => t.id)).toEqual([
      "system",
      "pid:30",
      "pid:10",
      "pid:20",
    ]);
    expect(orderTargets(HOST_LIST, togglePinned(pinned, SPOTIFY))).toEqual(HOST_LIST);
  });
});

describe("pin toggle", () => {
  it.each<[string, PinnedSource[], CaptureTarget, PinnedSource[]]>([
    [
      "appends the bundle identifier as the id",
      [pin("a")],
      FIREFOX,
      [pin("a"), { id: "org.mozilla.firefox", name: "Firefox", bundleId: "org.mozilla.firefox" }],
    ],
    [
      "uses the target id without a bundle identifier",
      [],
      MPV,
      [{ id: "pid:20", name: "mpv", bundleId: null }],
    ],
    [
      "removes the record with the same id",
      [pin("a"), { id: "org.mozilla.firefox", name: "Old name", bundleId: "org.mozilla.firefox" }],
      FIREFOX,
      [pin("a")],
    ],
    ["never pins the system entry", [pin("a")], SYSTEM, [pin("a")]],
    [
      "stores the name trimmed, or Unknown when empty",
      [],
      target("pid:40", "   "),
      [{ id: "pid:40", name: "Unknown", bundleId: null }],
    ],
  ])("%s", (_, before, chosen, after) => {
    expect(togglePinned(before, chosen)).toEqual(after);
  });
});

describe("stored pinned sources", () => {
  it.each<[string, unknown, PinnedSource[]]>([
    ["not a list", { id: "x" }, []],
    ["null", null, []],
    [
      "records without an id are dropped",
      [
        { name: "A" },
        { id: "", name: "B" },
        { id: 7, name: "C" },
        "d",
        null,
        { id: "e", name: "E" },
      ],
      [{ id: "e", name: "E", bundleId: null }],
    ],
    [
      "one record per id, the first kept",
      [
        { id: "x", name: "First", bundleId: "x" },
        { id: "x", name: "Second", bundleId: "x" },
      ],
      [{ id: "x", name: "First", bundleId: "x" }],
    ],
    [
      "names trimmed, empty or missing names become Unknown",
      [
        { id: "a", name: "  Mpv \n" },
        { id: "b", name: " " },
        { id: "c", name: 12 },
      ],
      [
        { id: "a", name: "Mpv", bundleId: null },
        { id: "b", name: "Unknown", bundleId: null },
        { id: "c", name: "Unknown", bundleId: null },
      ],
    ],
    [
      "a bundle identifier that is not text becomes null",
      [{ id: "a", name: "A", bundleId: 3 }],
      [{ id: "a", name: "A", bundleId: null }],
    ],
  ])("%s", (_, stored, expected) => {
    expect(normalizePinnedSources(stored)).toEqual(expected);
  });
});
