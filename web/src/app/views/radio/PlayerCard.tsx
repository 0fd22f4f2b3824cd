import { genreLabel } from "../../../catalog/genres";
import type { RadioController } from "../../controllers/radio";
import { Switch } from "../common";
import { useApp } from "../context";
import { Deck } from "../Deck";
import { PauseIcon, PlayIcon } from "../icons";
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
      <Deck
        noun="station"
        spinning={playing}
        toggleLabel={playing ? "Pause" : "Play"}
        toggleIcon={
          playing ? (
            <PauseIcon size={16} />
          ) : loading ? (
            <span class="spinner" />
          ) : (
            <PlayIcon size={16} />
          )
        }
        onToggle={() => radio.playPause()}
        onPrevious={() => radio.step(-1)}
        onNext={() => radio.step(1)}
      />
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
