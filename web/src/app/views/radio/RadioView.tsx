import { useEffect, useMemo, useState } from "preact/hooks";
import { getStoredStationCatalog, isGenreId, watchStationCatalog } from "../../../catalog";
import { logFailure } from "../../../log/log-failure";
import { loadShortcuts, matchesShortcut, type ShortcutBinding } from "../../../shortcuts";
import {
  customStationToStation,
  listCustomStations,
  removeCustomStation,
  watchCustomStations,
} from "../../../stations/custom-stations";
import { createRadioController, type RadioController } from "../../controllers/radio";
import { windowItems } from "../../controllers/settings-items";
import type { RadioSubview } from "../../model/navigation";
import { type StationFilter, shortlist } from "../../model/stations";
import { Visualizer } from "../../visualizer/Visualizer";
import { BottomTabs, type TabSpec } from "../common";
import { useApp } from "../context";
import { EffectsPanel } from "../effects/EffectsPanel";
import { PacksView } from "../effects/PacksView";
import { BarsIcon, DiscIcon, ListIcon, PackIcon, SlidersIcon } from "../icons";
import { PlayerCard } from "./PlayerCard";
import { StationRow } from "./StationRow";
import { StationsView } from "./StationsView";

const TABS: readonly TabSpec<RadioSubview>[] = [
  { id: "now-playing", label: "Playing", icon: () => <DiscIcon size={14} /> },
  { id: "stations", label: "Stations", icon: () => <ListIcon size={14} /> },
  { id: "effects", label: "Effects", icon: () => <SlidersIcon size={14} /> },
  { id: "packs", label: "Packs", icon: () => <PackIcon size={14} /> },
];

/** Fields and lists keep their own keys; a focused slider keeps its arrows. */
function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLSelectElement ||
    target instanceof HTMLTextAreaElement ||
    target.isContentEditable
  );
}

function runShortcut(radio: RadioController, binding: ShortcutBinding): void {
  switch (binding.action) {
    case "play-pause":
      radio.playPause();
      break;
    case "next-station":
      radio.step(1);
      break;
    case "prev-station":
      radio.step(-1);
      break;
    case "volume-up":
      radio.nudgeVolume(1);
      break;
    case "volume-down":
      radio.nudgeVolume(-1);
      break;
    case "toggle-mute":
      radio.toggleMute();
      break;
  }
}

export function RadioView() {
  const app = useApp();
  const win = app.window;
  const radio = useMemo(
    () =>
      createRadioController({
        dispatch: app.dispatch,
        listen: app.listen,
        loadCatalog: getStoredStationCatalog,
        watchCatalog: watchStationCatalog,
        listCustom: listCustomStations,
        watchCustom: watchCustomStations,
        toStation: customStationToStation,
        removeCustom: removeCustomStation,
        favorites: windowItems().favoriteStations,
        lastPlayed: windowItems().lastPlayedStation,
      }),
    [app],
  );
  const [filter, setFilter] = useState<StationFilter>("all");
  const [showVisualizer, setShowVisualizer] = useState(false);

  useEffect(() => {
    void radio.open().catch(logFailure("[radio]", "open"));
    return () => radio.close();
  }, [radio]);

  // In-window shortcuts, loaded when the view opens.
  useEffect(() => {
    let bindings: ShortcutBinding[] = [];
    let alive = true;
    void loadShortcuts().then((list) => {
      if (alive) bindings = list;
    });
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isTypingTarget(event.target)) return;
      const binding = bindings.find((b) => matchesShortcut(event, b.key));
      if (!binding) return;
      event.preventDefault();
      runShortcut(radio, binding);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      alive = false;
      window.removeEventListener("keydown", onKey);
    };
  }, [radio]);

  const subview = win.nav.value.radioSubview;
  const playing = radio.player.value.status === "playing";
  const visualizerOn = playing && showVisualizer;

  const openStations = (next: StationFilter) => {
    setFilter(next);
    win.navigate({ radioSubview: "stations" });
  };

  let content = null;
  if (subview === "now-playing") {
    const catalog = radio.catalog.value;
    const list = shortlist(
      catalog.stations,
      radio.custom.value,
      radio.favorites.value,
      catalog.featuredStationIds,
    );
    const hasFavorites =
      radio.favorites.value.length > 0 &&
      [...catalog.stations, ...radio.custom.value].some((s) =>
        radio.favorites.value.includes(s.id),
      );
    content = (
      <div class="now-playing">
        <div class="stage">
          {visualizerOn ? (
            <Visualizer
              style={win.visualizerStyle.value}
              onStyle={win.setVisualizerStyle}
              dispatch={app.dispatch}
              listen={app.listen}
            />
          ) : (
            <PlayerCard
              radio={radio}
              onGenre={(genre) => openStations(isGenreId(genre) ? genre : "all")}
            />
          )}
          {playing && (
            <button
              type="button"
              class="stage-toggle"
              aria-label={visualizerOn ? "Show player" : "Show visualizer"}
              title={visualizerOn ? "Show player" : "Show visualizer"}
              onClick={() => setShowVisualizer(!visualizerOn)}
            >
              {visualizerOn ? <DiscIcon size={13} /> : <BarsIcon size={13} />}
            </button>
          )}
        </div>
        <section class="shortlist" aria-label={hasFavorites ? "Favorites" : "Suggested"}>
          <div class="shortlist-head">
            <h3 class="section-title">{hasFavorites ? "Favorites" : "Suggested"}</h3>
            <button type="button" class="link-button" onClick={() => openStations("all")}>
              View all
            </button>
          </div>
          <ul class="station-list scroll">
            {list.map((station) => (
              <StationRow key={station.id} station={station} radio={radio} compact />
            ))}
          </ul>
        </section>
      </div>
    );
  } else if (subview === "stations") {
    content = <StationsView radio={radio} filter={filter} onFilter={setFilter} />;
  } else if (subview === "effects") {
    content = <EffectsPanel />;
  } else {
    content = <PacksView />;
  }

  return (
    <div class="mode-view radio-view" data-subview={subview}>
      <div class="mode-content">{content}</div>
      <BottomTabs
        label="Radio views"
        tabs={TABS}
        value={subview}
        onChange={(id) => win.navigate({ radioSubview: id })}
      />
    </div>
  );
}
