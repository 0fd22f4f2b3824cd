import type { TrayMenuEntry } from "../../host/tray";
import type { PlayerStatus } from "../../player/player-state";

export interface TrayStation {
  id: string;
  name: string;
}

export interface TrayPreset {
  /** "preset:" + the preset id. */
  itemId: string;
  /** The name, with " ✓" for the active preset. */
  label: string;
}

/** What the tray menu shows. */
export interface TrayMenuInput {
  status: PlayerStatus;
  currentStationId: string | null;
  systemCaptureActive: boolean;
  systemCaptureTargetName: string | null;
  favoriteStationIds: readonly string[];
  /** The built-in stations in catalog order; custom and manifest-added ones never show here. */
  builtInStations: readonly TrayStation[];
  presets: readonly TrayPreset[];
  autostart: boolean;
}

const QUICK_STATIONS = 4;
const SEPARATOR: TrayMenuEntry = { kind: "separator" };

function stationsSubmenu(input: TrayMenuInput): TrayMenuEntry {
  const byId = new Map(input.builtInStations.map((s) => [s.id, s]));
  const favorites = input.favoriteStationIds
    .map((id) => byId.get(id))
    .filter((s): s is TrayStation => s !== undefined);
  const shown = favorites.length > 0 ? favorites : input.builtInStations.slice(0, QUICK_STATIONS);
  return {
    kind: "submenu",
    text: favorites.length > 0 ? "Favorite Stations" : "Quick Stations",
    items: shown.map((s) => ({
      kind: "item",
      id: `station:${s.id}`,
      text: s.id === input.currentStationId ? `${s.name} ✓` : s.name,
    })),
  };
}

/** The full tray menu, entry by entry in the order the user sees it. */
export function buildTrayMenu(input: TrayMenuInput): TrayMenuEntry[] {
  const menu: TrayMenuEntry[] = [
    { kind: "item", id: "show", text: "Show Hushwave" },
    SEPARATOR,
    stationsSubmenu(input),
  ];
  if (input.presets.length > 0) {
    menu.push({
      kind: "submenu",
      text: "Presets",
      items: input.presets.map((p) => ({ kind: "item", id: p.itemId, text: p.label })),
    });
  }
  menu.push(SEPARATOR);
  const playing = input.status === "playing";
  if (playing || input.status === "paused") {
    const station = input.builtInStations.find((s) => s.id === input.currentStationId);
    if (station) {
      menu.push({
        kind: "item",
        id: "now-playing-label",
        text: `♪ ${station.name}`,
        enabled: false,
      });
    }
    menu.push(
      { kind: "item", id: "play-pause", text: playing ? "⏸ Pause" : "▶ Resume" },
      { kind: "item", id: "stop", text: "⏹ Stop" },
      SEPARATOR,
    );
  } else if (input.systemCaptureActive) {
    menu.push(
      {
        kind: "item",
        id: "capture-label",
        text: `🎙 Capturing: ${input.systemCaptureTargetName ?? "System Audio"}`,
        enabled: false,
      },
      { kind: "item", id: "stop-capture", text: "⏹ Stop Capture" },
      SEPARATOR,
    );
  }
  menu.push(
    { kind: "check", id: "autostart", text: "Launch at Login", checked: input.autostart },
    SEPARATOR,
    { kind: "item", id: "quit", text: "Quit Hushwave" },
  );
  return menu;
}
