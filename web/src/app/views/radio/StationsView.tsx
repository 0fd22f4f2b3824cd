import { useState } from "preact/hooks";
import type { RadioController } from "../../controllers/radio";
import { filterChips, type StationFilter, stationSections } from "../../model/stations";
import { Chip } from "../common";
import { PlusIcon } from "../icons";
import { CustomStreamForm } from "./CustomStreamForm";
import { StationRow } from "./StationRow";

export function StationsView(props: {
  radio: RadioController;
  filter: StationFilter;
  onFilter(filter: StationFilter): void;
}) {
  const { radio, filter } = props;
  const [formOpen, setFormOpen] = useState(false);
  const catalog = radio.catalog.value;
  const custom = radio.custom.value;
  const favorites = radio.favorites.value;
  const chips = filterChips(catalog.stations, custom, favorites);
  // The Favorites chip leaves when the last favourite goes; its list goes with it.
  const active = chips.some((c) => c.id === filter) ? filter : "all";
  const sections = stationSections(
    active,
    catalog.stations,
    custom,
    favorites,
    catalog.featuredStationIds,
  );
  const empty =
    sections.length === 0
      ? active === "favorites"
        ? "No favorites yet"
        : active === "custom" && !formOpen
          ? "No custom stations yet"
          : null
      : null;

  return (
    <div class="stations-view">
      <div class="chip-row scrollable" role="toolbar" aria-label="Station filters">
        {chips.map((chip) => (
          <Chip key={chip.id} active={chip.id === active} onClick={() => props.onFilter(chip.id)}>
            {chip.label}
          </Chip>
        ))}
      </div>
      <div class="scroll station-scroll">
        {active === "custom" &&
          (formOpen ? (
            <CustomStreamForm onClose={() => setFormOpen(false)} />
          ) : (
            <button type="button" class="add-custom" onClick={() => setFormOpen(true)}>
              <PlusIcon size={13} />
              Add custom stream
            </button>
          ))}
        {sections.map((section) => (
          <section class="station-section" key={section.title ?? "list"}>
            {section.title && <h3 class="section-title">{section.title}</h3>}
            {section.line && <p class="section-line">{section.line}</p>}
            <ul class="station-list">
              {section.stations.map((station) => (
                <StationRow key={station.id} station={station} radio={radio} />
              ))}
            </ul>
          </section>
        ))}
        {empty && <p class="empty">{empty}</p>}
      </div>
    </div>
  );
}
