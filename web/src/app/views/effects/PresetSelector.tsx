import { useEffect, useState } from "preact/hooks";
import type { Preset } from "../../../constants/presets";
import { presetNameError, type SavedPreset } from "../../../presets";
import type { PresetsController } from "../../controllers/presets";
import { Chip } from "../common";
import { CheckIcon, CloseIcon, HeartIcon, PowerIcon, TrashIcon } from "../icons";

type Source = "built-in" | "saved";

const SAVED_DESCRIPTION = "Your saved variation of the current lo-fi effect stack.";

function description(preset: Preset | SavedPreset): string {
  if ("description" in preset) return preset.description;
  return preset.source === "pack" && preset.packName
    ? `Imported from ${preset.packName}.`
    : SAVED_DESCRIPTION;
}

export function PresetSelector(props: {
  presets: PresetsController;
  power: boolean;
  onPower(on: boolean): void;
}) {
  const { presets, power } = props;
  const library = presets.library.value;
  const saved = presets.saved.value;
  const selected = presets.selected.value;
  const selectedIsSaved = selected !== null && saved.some((p) => p.id === selected.id);
  const [source, setSource] = useState<Source>("built-in");
  const [naming, setNaming] = useState<string | null>(null);
  const [nameError, setNameError] = useState<string | null>(null);

  // A saved preset that becomes active (save, import) is shown in its own list.
  useEffect(() => {
    if (selectedIsSaved) setSource("saved");
  }, [selectedIsSaved, selected?.id]);

  const favoriteEntries = presets.favorites.value
    .map((id) => library.presets.find((p) => p.id === id) ?? saved.find((p) => p.id === id))
    .filter((p): p is Preset | SavedPreset => p !== undefined);
  const tag = (id: string) =>
    (id === presets.suggestedId.value ? " · Suggested" : "") +
    (library.featuredPresetIds.includes(id) ? " · Featured" : "");

  const startNaming = () => {
    const last = presets.lastShownName.value;
    setNaming(last ? `${last} (custom)` : "");
    setNameError(null);
  };
  const confirm = async () => {
    if (naming === null) return;
    const error = presetNameError(naming);
    if (error) {
      setNameError(error);
      return;
    }
    try {
      await presets.save(naming);
      setNaming(null);
      setNameError(null);
    } catch (e) {
      setNameError(e instanceof Error ? e.message : String(e));
    }
  };

  const choose = (id: string) => {
    if (id) void presets.choose(id);
  };

  return (
    <div class="preset-selector">
      <div class="preset-head">
        <h3 class="section-title">Presets</h3>
        <Chip active={source === "built-in"} onClick={() => setSource("built-in")}>
          Built-in <span class="count">{library.presets.length}</span>
        </Chip>
        <Chip active={source === "saved"} onClick={() => setSource("saved")}>
          Saved <span class="count">{saved.length}</span>
        </Chip>
        <span class="header-spacer" />
        <button
          type="button"
          class={power ? "power-button on" : "power-button"}
          aria-label={power ? "Disable all effects" : "Enable all effects"}
          title={power ? "Effects ON" : "Effects OFF"}
          aria-pressed={power}
          onClick={() => props.onPower(!power)}
        >
          <PowerIcon size={14} />
        </button>
      </div>

      {source === "built-in" ? (
        <select
          class="select"
          aria-label="Built-in presets"
          value={selected && !selectedIsSaved ? selected.id : ""}
          onChange={(e) => choose((e.target as HTMLSelectElement).value)}
        >
          <option value="" disabled>
            Select preset...
          </option>
          {favoriteEntries.length > 0 && (
            <optgroup label="Favorite Presets">
              {favoriteEntries.map((p) => (
                <option key={`fav-${p.id}`} value={p.id}>
                  {p.name}
                  {tag(p.id)}
                </option>
              ))}
            </optgroup>
          )}
          {library.sections.map((section) => (
            <optgroup key={section.id} label={section.title}>
              {section.presets.map((p) => (
                <option key={`${section.id}-${p.id}`} value={p.id}>
                  {p.name}
                  {tag(p.id)}
                </option>
              ))}
            </optgroup>
          ))}
        </select>
      ) : saved.length === 0 ? (
        <p class="empty small">No saved presets yet</p>
      ) : (
        <select
          class="select"
          aria-label="Saved presets"
          value={selectedIsSaved && selected ? selected.id : ""}
          onChange={(e) => choose((e.target as HTMLSelectElement).value)}
        >
          <option value="" disabled>
            Select saved preset...
          </option>
          <optgroup label="Saved Presets">
            {saved.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </optgroup>
        </select>
      )}

      {selected ? (
        <div class="preset-detail">
          <p class="preset-description">{description(selected)}</p>
          <div class="preset-actions">
            {(() => {
              const favorite = presets.favorites.value.includes(selected.id);
              return (
                <button
                  type="button"
                  class={favorite ? "row-icon favorite on" : "row-icon favorite"}
                  aria-label={favorite ? "Unfavorite preset" : "Favorite preset"}
                  title={favorite ? "Unfavorite preset" : "Favorite preset"}
                  onClick={() => void presets.toggleFavorite(selected.id)}
                >
                  <HeartIcon size={13} filled={favorite} />
                </button>
              );
            })()}
            {selectedIsSaved && (
              <button
                type="button"
                class="row-icon delete"
                aria-label="Delete preset"
                title="Delete preset"
                onClick={() => void presets.remove(selected.id)}
              >
                <TrashIcon size={13} />
              </button>
            )}
          </div>
        </div>
      ) : naming !== null ? (
        <div class="preset-save">
          <div class="preset-save-row">
            <input
              class={nameError ? "field invalid" : "field"}
              type="text"
              placeholder="Preset name..."
              aria-label="Preset name..."
              value={naming}
              ref={(el) => el?.focus()}
              onInput={(e) => {
                setNaming((e.target as HTMLInputElement).value);
                setNameError(null);
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  void confirm();
                } else if (e.key === "Escape") {
                  e.preventDefault();
                  e.stopPropagation();
                  setNaming(null);
                }
              }}
            />
            <button
              type="button"
              class="row-icon confirm"
              aria-label="Confirm save"
              title="Confirm save"
              onClick={() => void confirm()}
            >
              <CheckIcon size={13} />
            </button>
            <button
              type="button"
              class="row-icon"
              aria-label="Cancel"
              title="Cancel"
              onClick={() => setNaming(null)}
            >
              <CloseIcon size={13} />
            </button>
          </div>
          {nameError && <p class="form-line error">{nameError}</p>}
        </div>
      ) : (
        <div class="preset-detail">
          <span class="tag">Custom</span>
          <button type="button" class="button ghost small" onClick={startNaming}>
            Save as preset
          </button>
        </div>
      )}
    </div>
  );
}
