import type { Station } from "../../../catalog/types";
import type { RadioController } from "../../controllers/radio";
import { HeartIcon, PlayIcon, TrashIcon } from "../icons";

export function StationRow(props: {
  station: Station;
  radio: RadioController;
  /** Shortlist rows mark favourites with a small filled heart. */
  compact?: boolean;
}) {
  const { station, radio } = props;
  const state = radio.player.value;
  const current = state.currentStationId === station.id;
  const favorite = radio.favorites.value.includes(station.id);
  const playing = current && state.status === "playing";
  return (
    <li class={current ? "station-row current" : "station-row"}>
      <button
        type="button"
        class="station-main"
        aria-current={current ? "true" : undefined}
        onClick={() => radio.choose(station)}
      >
        <span class="station-marker" aria-hidden="true">
          {current ? (
            <span class={playing ? "pulse-dot" : "pulse-dot still"} />
          ) : (
            <PlayIcon size={10} />
          )}
        </span>
        <span class="station-name">{station.name}</span>
        {station.adFree === false && <span class="tag ads">ads</span>}
      </button>
      {props.compact && favorite ? (
        <button
          type="button"
          class="row-icon favorite on small"
          aria-label="Remove from favorites"
          title="Remove from favorites"
          onClick={() => void radio.toggleFavorite(station.id)}
        >
          <HeartIcon size={11} filled />
        </button>
      ) : (
        <button
          type="button"
          class={favorite ? "row-icon favorite on" : "row-icon favorite"}
          aria-label={favorite ? "Remove from favorites" : "Add to favorites"}
          title={favorite ? "Remove from favorites" : "Add to favorites"}
          aria-pressed={favorite}
          onClick={() => void radio.toggleFavorite(station.id)}
        >
          <HeartIcon size={13} filled={favorite} />
        </button>
      )}
      {station.source === "custom" && (
        <button
          type="button"
          class="row-icon delete"
          aria-label="Delete custom station"
          title="Delete custom station"
          onClick={() => radio.removeCustom(station.id)}
        >
          <TrashIcon size={13} />
        </button>
      )}
    </li>
  );
}
