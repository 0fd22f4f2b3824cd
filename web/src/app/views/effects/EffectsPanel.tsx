import { clone, EFFECT_KEYS, type EffectKey } from "../../../constants/effect-settings";
import { EFFECTS } from "../../../effects/registry";
import { Switch } from "../common";
import { useApp } from "../context";
import { PresetSelector } from "./PresetSelector";
import { usePresets } from "./usePresets";

export const EFFECT_ROWS: readonly { key: EffectKey; label: string }[] = EFFECT_KEYS.map((key) => ({
  key,
  label: EFFECTS[key].label,
}));

export function EffectsPanel() {
  const { window: win } = useApp();
  const presets = usePresets();
  const settings = win.effectSettings.value;
  const power = win.powerOn.value;

  const change = (key: EffectKey, patch: { enabled?: boolean; intensity?: number }) => {
    const next = clone(settings);
    Object.assign(next[key], patch);
    presets.editSettings(next);
  };

  return (
    <div class="effects-panel scroll">
      <PresetSelector presets={presets} power={power} onPower={win.setPower} />
      <ul class={power ? "effect-rows" : "effect-rows off"} inert={!power}>
        {EFFECT_ROWS.map(({ key, label }) => {
          const entry = settings[key];
          return (
            <li class={entry.enabled ? "effect-row on" : "effect-row"} key={key}>
              <Switch
                checked={entry.enabled}
                label={`Toggle ${label}`}
                onChange={(enabled) => change(key, { enabled })}
              />
              <span class="effect-name">{label}</span>
              <input
                type="range"
                class="slider"
                min={0}
                max={100}
                step={1}
                aria-label={`${label} intensity`}
                disabled={!entry.enabled}
                value={entry.intensity}
                style={{ "--fill": `${entry.intensity}%` }}
                onInput={(e) =>
                  change(key, { intensity: Number((e.target as HTMLInputElement).value) })
                }
              />
              <span class="effect-value">{Math.round(entry.intensity)}</span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
