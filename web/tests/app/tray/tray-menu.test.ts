import { describe, expect, it } from "vitest";
import { buildTrayMenu, type TrayMenuInput } from "../../../src/app/tray/tray-menu";
import { ALL_STATIONS } from "../../../src/catalog";
import type { TrayMenuEntry } from "../../../src/host/tray";

const base: TrayMenuInput = {
  status: "idle",
  currentStationId: null,
  systemCaptureActive: false,
  systemCaptureTargetName: null,
  favoriteStationIds: [],
  builtInStations: ALL_STATIONS,
  presets: [],
  autostart: false,
};

/** The menu as lines: "id: text", submenus indented, separators as "---", disabled marked. */
function lines(entries: readonly TrayMenuEntry[], indent = ""): string[] {
  return entries.flatMap((e) => {
    if (e.kind === "separator") return [`${indent}---`];
    const mark = `${e.enabled === false ? " (disabled)" : ""}${e.kind === "check" ? ` [${e.checked ? "x" : " "}]` : ""}`;
    const own = `${indent}${e.id ?? ""}: ${e.text}${mark}`;
    return [own, ...lines(e.items ?? [], `${indent}  `)];
  });
}

describe("buildTrayMenu", () => {
  it("offers four quick stations when there are no favourites", () => {
    expect(lines(buildTrayMenu(base))).toEqual([
      "show: Show Hushwave",
      "---",
      ": Quick Stations",
      "  station:somafm-fluid: SomaFM Fluid",
      "  station:somafm-groovesalad: SomaFM Groove Salad",
      "  station:nightride-chillsynth: Nightride FM Chillsynth",
      "  station:somafm-dronezone: SomaFM Drone Zone",
      "---",
      "autostart: Launch at Login [ ]",
      "---",
      "quit: Quit Hushwave",
    ]);
  });

  it("lists built-in favourites in their order, marks the current one and leaves custom ones out", () => {
    const menu = buildTrayMenu({
      ...base,
      favoriteStationIds: ["somafm-lush", "custom-1700000000000", "somafm-fluid"],
      currentStationId: "somafm-fluid",
      status: "loading",
      presets: [
        { itemId: "preset:tape", label: "Tape ✓" },
        { itemId: "preset:rain", label: "Rain" },
      ],
      autostart: true,
    });
    expect(lines(menu)).toEqual([
      "show: Show Hushwave",
      "---",
      ": Favorite Stations",
      "  station:somafm-lush: SomaFM Lush",
      "  station:somafm-fluid: SomaFM Fluid ✓",
      ": Presets",
      "  preset:tape: Tape ✓",
      "  preset:rain: Rain",
      "---",
      // Loading: neither the now-playing block nor Pause.
      "autostart: Launch at Login [x]",
      "---",
      "quit: Quit Hushwave",
    ]);
  });

  it.each([
    [
      "playing a built-in station",
      { status: "playing", currentStationId: "somafm-lush" },
      ["now-playing-label: ♪ SomaFM Lush (disabled)", "play-pause: ⏸ Pause", "stop: ⏹ Stop", "---"],
    ],
    [
      "paused",
      { status: "paused", currentStationId: "somafm-lush" },
      [
        "now-playing-label: ♪ SomaFM Lush (disabled)",
        "play-pause: ▶ Resume",
        "stop: ⏹ Stop",
        "---",
      ],
    ],
    [
      "playing a custom station",
      { status: "playing", currentStationId: "custom-1" },
      ["play-pause: ⏸ Pause", "stop: ⏹ Stop", "---"],
    ],
    [
      "capturing a named application",
      { systemCaptureActive: true, systemCaptureTargetName: "paplay" },
      ["capture-label: 🎙 Capturing: paplay (disabled)", "stop-capture: ⏹ Stop Capture", "---"],
    ],
    [
      "capturing the whole system",
      { systemCaptureActive: true },
      [
        "capture-label: 🎙 Capturing: System Audio (disabled)",
        "stop-capture: ⏹ Stop Capture",
        "---",
      ],
    ],
  ] as const)("shows the playback block while %s", (_, state, block) => {
    const all = lines(buildTrayMenu({ ...base, ...state }));
    const start = all.indexOf("autostart: Launch at Login [ ]") - block.length;
    expect(all.slice(start, start + block.length)).toEqual(block);
    expect(all[start - 1]).toBe("---");
  });
});
