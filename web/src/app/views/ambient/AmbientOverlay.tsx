import type { JSX } from "preact";
import { hasSource } from "../../../init-shared/ambient-catalog";
import { layerOf } from "../../../init-shared/ambient-state";
import {
  type AmbientCard,
  activeSound,
  buildAmbientCards,
  percent,
} from "../../model/ambient-cards";
import { useApp } from "../context";
import { BirdIcon, CafeIcon, RainIcon, ThunderIcon, WindIcon } from "../icons";
import { LevelSlider } from "../LevelSlider";

const SYMBOLS: Record<string, () => JSX.Element> = {
  rain: () => <RainIcon size={16} />,
  cafe: () => <CafeIcon size={16} />,
  thunder: () => <ThunderIcon size={16} />,
  wind: () => <WindIcon size={16} />,
  birds: () => <BirdIcon size={16} />,
};

function symbolOf(card: AmbientCard): JSX.Element | string {
  const key = card.sounds[0]?.group ?? card.sounds[0]?.id ?? "";
  return SYMBOLS[key]?.() ?? card.title.charAt(0);
}

function Card(props: { card: AmbientCard }) {
  const { ambient } = useApp();
  const { card } = props;
  const { state, catalog, failed } = {
    state: ambient.state.value,
    catalog: ambient.catalog.value,
    failed: ambient.failed.value,
  };
  const active = activeSound(card, state);
  const level = active ? layerOf(state, active.id).volume : null;
  const full = state.layers.filter((l) => l.enabled).length >= catalog.maxLayers;
  const unavailable = card.sounds.every((s) => !hasSource(s, catalog.baseUrl) || failed.has(s.id));
  return (
    <section class={`card ambient-card${active ? " on" : ""}${unavailable ? " unavailable" : ""}`}>
      <div class="ambient-card-head">
        <span class="ambient-symbol" aria-hidden="true">
          {symbolOf(card)}
        </span>
        <span class="ambient-title">{card.title}</span>
        <span class="ambient-level">{level === null ? "—" : percent(level)}</span>
      </div>
      {unavailable ? (
        <p class="ambient-unavailable">Unavailable</p>
      ) : (
        <LevelSlider
          value={level ?? 0}
          label={`${card.title} volume`}
          step={0.05}
          disabled={!active}
          onLevel={(value) => active && void ambient.setLayerVolume(active.id, value)}
        />
      )}
      <div class="ambient-buttons">
        {card.sounds.map((sound) => {
          const on = active?.id === sound.id;
          const playable = hasSource(sound, catalog.baseUrl) && !failed.has(sound.id);
          const label = card.hasVariants ? (sound.variantLabel ?? sound.name) : on ? "On" : "Off";
          const blockedByLimit = !on && full;
          return (
            <button
              type="button"
              key={sound.id}
              class={on ? "chip active" : "chip"}
              aria-pressed={on}
              aria-label={card.hasVariants ? label : `${card.title} ${label}`}
              disabled={blockedByLimit || (!on && !playable)}
              title={
                blockedByLimit
                  ? `Max ${catalog.maxLayers} layers`
                  : playable
                    ? sound.name
                    : `${sound.name} is unavailable`
              }
              onClick={() => void ambient.toggle(sound.id)}
            >
              {label}
            </button>
          );
        })}
      </div>
    </section>
  );
}

export function AmbientOverlay() {
  const { ambient } = useApp();
  const { state, catalog } = { state: ambient.state.value, catalog: ambient.catalog.value };
  return (
    <div class="overlay ambient-overlay scroll">
      <div class="ambient-master card">
        <span class="ambient-master-label">Master</span>
        <LevelSlider
          value={state.masterVolume}
          label="Ambient master volume"
          step={0.05}
          onLevel={(value) => void ambient.setMaster(value)}
        />
        <span class="ambient-level">{percent(state.masterVolume)}</span>
      </div>
      <div class="ambient-cards">
        {buildAmbientCards(catalog.sounds).map((card) => (
          <Card key={card.key} card={card} />
        ))}
      </div>
    </div>
  );
}
