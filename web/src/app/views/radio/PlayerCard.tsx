import { genreLabel } from "../../../catalog/genres";
import type { RadioController } from "../../controllers/radio";
import { Switch } from "../common";
import { useApp } from "../context";
import { NextIcon, PauseIcon, PlayIcon, PrevIcon } from "../icons";
import { VolumeRow } from "../VolumeRow";

export function PlayerCard(props: { radio: RadioController; onGenre(genre: string): void }) {
  const { radio } = props;
  const { window: win } = useApp();
  const state = radio.player.value;
  const station = radio.display.value;
  const playing = state.status === "playing";
  const loading = state.status === "loading";
  return (
    <section class="player-card card" aria-label="Player">
      <div class="deck">
        <button
          type="button"
          class="deck-skip"
          aria-label="Previous station"
          title="Previous station"
          onClick={() => radio.step(-1)}
        >
          <PrevIcon size={14} />
        </button>
        <div class={playing ? "record spinning" : "record"}>
          <div class="record-grooves" />
          <div class="record-label" />
          <button
            type="button"
            class="record-button"
            aria-label={playing ? "Pause" : "Play"}
            title={playing ? "Pause" : "Play"}
            onClick={() => radio.playPause()}
          >
            {playing ? (
              <PauseIcon size={16} />
            ) : loading ? (
              <span class="spinner" />
            ) : (
              <PlayIcon size={16} />
            )}
          </button>
        </div>
        <button
          type="button"
          class="deck-skip"
          aria-label="Next station"
          title="Next station"
          onClick={() => radio.step(1)}
        >
          <NextIcon size={14} />
        </button>
      </div>
      <div class="player-info">
        <div class="station-title-row">
          <h2 class="station-title" title={station?.name}>
            {station ? station.name : "Select a station"}
          </h2>
          <span class="station-state" aria-live="polite">
            {loading && <span class="pulse-dot" title="Loading" />}
            {state.status === "error" && <span class="tag error">Error</span>}
          </span>
        </div>
        {station && (
          <button type="button" class="genre-badge" onClick={() => props.onGenre(station.genre)}>
            {genreLabel(station.genre)}
          </button>
        )}
        <VolumeRow
          volume={state.volume}
          isMuted={state.isMuted}
          onToggleMute={() => radio.toggleMute()}
          onVolume={(volume) => radio.setVolume(volume)}
        />
        <div class="fade-row">
          <span>Fade between stations</span>
          <Switch
            checked={win.crossfade.value.enabled}
            label="Fade between stations"
            onChange={(on) => void win.setCrossfade(on)}
          />
        </div>
      </div>
    </section>
  );
}
