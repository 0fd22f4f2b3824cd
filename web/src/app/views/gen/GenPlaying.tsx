import { useEffect, useState } from "preact/hooks";
import type { GenState } from "../../../generator/gen-state";
import type { MixerLevels } from "../../../generator/sound-params";
import { templateShortlist } from "../../../generator/view-operations";
import { logFailure } from "../../../log/log-failure";
import type { GenController } from "../../controllers/gen";
import { Chip, Switch } from "../common";
import { Deck } from "../Deck";
import { HeartIcon, PlayIcon, RefreshIcon, SaveIcon, StopIcon } from "../icons";
import { LevelSlider } from "../LevelSlider";
import { GenSound } from "./GenSound";
import { GEN_GENRE_LABELS } from "./genre-labels";

const MIXER_ROWS: readonly { key: keyof MixerLevels; label: string }[] = [
  { key: "keys", label: "Keys" },
  { key: "melody", label: "Melody" },
  { key: "chords", label: "Chords" },
  { key: "bass", label: "Bass" },
  { key: "drums", label: "Drums" },
  { key: "texture", label: "Texture" },
];

const logged = (what: string) => logFailure("[generator]", what);

/** A whole number the seed field accepts, or null. */
export function parseSeed(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d{1,9}$/.test(trimmed)) return null;
  return Number(trimmed);
}

export function GenPlaying(props: { gen: GenController; state: GenState }) {
  const { gen, state } = props;
  const player = gen.player.value;
  const templates = gen.templates.value;
  const playing = player.playing;
  const busy = gen.pending.value;
  const seed = playing ? player.seed : state.seed;
  const [seedText, setSeedText] = useState(() => String(seed));
  const [savedNote, setSavedNote] = useState<string | null>(null);
  const template =
    templates.templates.find((t) => t.id === state.templateId) ?? templates.templates[0];
  const shortlist = templateShortlist(
    templates.templates,
    state.templateId,
    gen.favorites.value,
    templates.featuredTemplateIds,
  );
  const favorite = gen.favorites.value.includes(state.templateId);
  const typed = parseSeed(seedText);

  // The field follows the music until the user types another seed.
  useEffect(() => setSeedText(String(seed)), [seed]);

  const save = async () => {
    const entry = await gen.save();
    setSavedNote(`Saved ${entry.name}`);
  };

  return (
    <div class="gen-playing scroll">
      <section class="gen-card card" aria-label="Generator">
        <Deck
          noun="seed"
          spinning={playing}
          toggleLabel={playing ? "Stop" : "Play"}
          toggleIcon={
            busy ? (
              <span class="spinner" />
            ) : playing ? (
              <StopIcon size={15} />
            ) : (
              <PlayIcon size={16} />
            )
          }
          onToggle={() => (playing ? gen.stop() : void gen.play())}
          onPrevious={() => void gen.previous()}
          onNext={() => void gen.next()}
          disabled={busy}
          previousDisabled={gen.history.value.length === 0}
        />
        <div class="player-info">
          <div class="station-title-row">
            <h2 class="station-title" title={template?.name}>
              {template?.name}
            </h2>
            <button
              type="button"
              class={favorite ? "row-icon favorite on" : "row-icon favorite"}
              aria-label={favorite ? "Unfavorite template" : "Favorite template"}
              title={favorite ? "Unfavorite template" : "Favorite template"}
              aria-pressed={favorite}
              onClick={() => void gen.toggleFavorite(state.templateId).catch(logged("favourite"))}
            >
              <HeartIcon size={13} />
            </button>
          </div>
          <p class="gen-description muted-text">{template?.description}</p>
          <p class="gen-meta" aria-live="polite">
            <span class="genre-badge static">{GEN_GENRE_LABELS[state.genre]}</span>
            <span>{playing ? player.bpm : state.bpm} BPM</span>
            <span>Seed {seed}</span>
          </p>
        </div>
      </section>

      <div class="gen-seed-row">
        <label class="gen-seed-field">
          <span class="section-title">Seed</span>
          <input
            class={typed === null ? "field invalid" : "field"}
            inputMode="numeric"
            aria-label="Seed"
            value={seedText}
            onInput={(e) => setSeedText((e.target as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && typed !== null) void gen.regenerate(typed);
            }}
          />
        </label>
        <button
          type="button"
          class="button primary small"
          disabled={busy || typed === null}
          onClick={() => typed !== null && void gen.regenerate(typed)}
        >
          <RefreshIcon size={12} />
          Regenerate
        </button>
        <button
          type="button"
          class="button ghost small"
          aria-label="Save seed"
          title="Save seed"
          onClick={() => void save().catch(logged("saving the seed"))}
        >
          <SaveIcon size={12} />
          Save
        </button>
      </div>
      {gen.error.value && (
        <p class="form-line error" role="alert">
          {gen.error.value}
        </p>
      )}
      {!gen.error.value && savedNote && (
        <p class="form-line success" role="status">
          {savedNote}
        </p>
      )}

      <section class="gen-section" aria-label="Templates">
        <h3 class="section-title">Templates</h3>
        <div class="chip-row gen-templates">
          {shortlist.map((t) => (
            <Chip
              key={t.id}
              active={t.id === state.templateId}
              title={t.description}
              onClick={() => t.id !== state.templateId && void gen.chooseTemplate(t)}
            >
              {t.name}
            </Chip>
          ))}
        </div>
      </section>

      <GenSound gen={gen} state={state} />

      <section class="gen-section gen-modes" aria-label="Modes">
        <div class="fade-row">
          <span>Simple mode</span>
          <Switch
            checked={player.simpleMode}
            label="Simple mode"
            onChange={(on) => gen.setSimpleMode(on)}
          />
        </div>
        <div class="fade-row">
          <span>Stream mode</span>
          <Switch
            checked={player.simpleMode ? false : state.streamMode}
            label="Stream mode"
            title={player.simpleMode ? "Only in full mode" : undefined}
            disabled={player.simpleMode}
            onChange={(on) => void gen.setStreamMode(on).catch(logged("stream mode"))}
          />
        </div>
        <div class="fade-row">
          <span>Keep drum kit</span>
          <Switch
            checked={state.lockDrumKit}
            label="Keep drum kit"
            onChange={(on) => void gen.setLock("lockDrumKit", on).catch(logged("lock"))}
          />
        </div>
        <div class="fade-row">
          <span>Keep key tone</span>
          <Switch
            checked={state.lockKeyTone}
            label="Keep key tone"
            onChange={(on) => void gen.setLock("lockKeyTone", on).catch(logged("lock"))}
          />
        </div>
      </section>

      <section class="gen-section" aria-label="Mixer">
        <h3 class="section-title">Mixer</h3>
        <ul class="gen-mixer">
          {MIXER_ROWS.map(({ key, label }) => {
            const level = state.mixerLevels[key];
            return (
              <li class="gen-mixer-row" key={key}>
                <span class="effect-name">{label}</span>
                <LevelSlider
                  value={level}
                  label={`${label} level`}
                  step={0.01}
                  onLevel={(value) => void gen.setMixerLevel(key, value).catch(logged("mixer"))}
                />
                <span class="effect-value">{Math.round(level * 100)}</span>
              </li>
            );
          })}
        </ul>
      </section>
    </div>
  );
}
