import { genreLabel } from "../../../catalog/genres";
import type { RadioController } from "../../controllers/radio";
import { Switch } from "../common";
import { useApp } from "../context";
import { MutedIcon, NextIcon, PauseIcon, PlayIcon, PrevIcon, VolumeIcon } from "../icons";

export function PlayerCard(props: { radio: RadioController; onGenre(genre: string): void }) {
  const { radio } = props;
  const { window: win } = useApp();
  const state = radio.player.value;
  const station = radio.display.value;
  const playing = state.status === "playing";
  const loading = state.status === "loading";
  const silent = state.isMuted || state.volume === 0;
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
        <div class="volume-row">
          <button
            type="button"
            class="icon-button small"
            aria-label={state.isMuted ? "Unmute" : "Mute"}
            title={state.isMuted ? "Unmute" : "Mute"}
            onClick={() => radio.toggleMute()}
          >
            {silent ? <MutedIcon size={15} /> : <VolumeIcon size={15} />}
          </button>
          <input
            type="range"
            class="slider"
            min={0}
            max={1}
            step={0.01}
            aria-label="Volume"
            value={state.volume}
            style={{ "--fill": `${Math.round(state.volume * 100)}%` }}
            onInput={(e) => radio.setVolume(Number((e.target as HTMLInputElement).value))}
          />
        </div>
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
