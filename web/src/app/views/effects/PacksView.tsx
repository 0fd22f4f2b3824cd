import { useState } from "preact/hooks";
import { type PresetPack, packLibraryKey } from "../../../presets";
import { Chip } from "../common";
import { CheckIcon, SaveIcon } from "../icons";
import { usePresets } from "./usePresets";

type PackFilter = "all" | "featured" | "installed";

export function PacksView() {
  const presets = usePresets();
  const [filter, setFilter] = useState<PackFilter>("all");
  const [expanded, setExpanded] = useState<string | null>(null);
  const saved = presets.saved.value;
  const packs = presets.packs.value;

  const savedIn = (pack: PresetPack) =>
    pack.presets.filter((p) =>
      saved.some((s) => s.source === "pack" && s.libraryPresetId === packLibraryKey(pack.id, p.id)),
    ).length;

  const hasFeatured = packs.some((p) => p.featured);
  const hasInstalled = packs.some((p) => savedIn(p) > 0);
  const active: PackFilter =
    (filter === "featured" && !hasFeatured) || (filter === "installed" && !hasInstalled)
      ? "all"
      : filter;
  const shown = packs
    .filter((p) => active === "all" || (active === "featured" ? p.featured : savedIn(p) > 0))
    .sort((a, b) => Number(b.featured) - Number(a.featured) || a.name.localeCompare(b.name));

  const empty =
    packs.length === 0
      ? "No packs available yet."
      : shown.length === 0
        ? active === "installed"
          ? "No packs installed yet."
          : `No ${active} packs.`
        : null;

  return (
    <div class="packs-view">
      <div class="chip-row" role="toolbar" aria-label="Pack filters">
        <Chip active={active === "all"} onClick={() => setFilter("all")}>
          All
        </Chip>
        {hasFeatured && (
          <Chip active={active === "featured"} onClick={() => setFilter("featured")}>
            Featured
          </Chip>
        )}
        {hasInstalled && (
          <Chip active={active === "installed"} onClick={() => setFilter("installed")}>
            Installed
          </Chip>
        )}
      </div>
      <div class="scroll pack-scroll">
        {empty && presets.loaded.value && <p class="empty">{empty}</p>}
        <ul class="pack-list">
          {shown.map((pack) => {
            const count = savedIn(pack);
            const total = pack.presets.length;
            const open = expanded === pack.id;
            return (
              <li key={pack.id} class={open ? "pack-card card open" : "pack-card card"}>
                <button
                  type="button"
                  class="pack-summary"
                  aria-expanded={open}
                  onClick={() => setExpanded(open ? null : pack.id)}
                >
                  <span class="pack-title">
                    <span class="pack-name">{pack.name}</span>
                    {pack.featured && count === 0 && <span class="featured-dot" title="Featured" />}
                    {count > 0 && (
                      <span class="tag saved">
                        {count === total ? "Saved" : `${count}/${total}`}
                      </span>
                    )}
                  </span>
                  <span class="pack-description">{pack.description}</span>
                </button>
                {open && (
                  <div class="pack-body">
                    <ul class="pack-presets">
                      {pack.presets.map((preset) => {
                        const isSaved = saved.some(
                          (s) => s.libraryPresetId === packLibraryKey(pack.id, preset.id),
                        );
                        return (
                          <li key={preset.id}>
                            <button
                              type="button"
                              class={isSaved ? "pack-preset saved" : "pack-preset"}
                              disabled={isSaved}
                              onClick={() => void presets.importPreset(pack, preset)}
                            >
                              <span class="pack-preset-text">
                                <span class="pack-preset-name">{preset.name}</span>
                                <span class="pack-preset-description">{preset.description}</span>
                              </span>
                              {isSaved ? <CheckIcon size={13} /> : <SaveIcon size={13} />}
                            </button>
                          </li>
                        );
                      })}
                    </ul>
                    <div class="pack-actions">
                      {count > 0 && (
                        <button
                          type="button"
                          class="button ghost small"
                          onClick={() => {
                            setExpanded(null);
                            void presets.removePack(pack);
                          }}
                        >
                          Remove
                        </button>
                      )}
                      <button
                        type="button"
                        class="button primary small"
                        onClick={() => void presets.importPack(pack)}
                      >
                        {count > 0 ? "Import remaining" : "Import all"}
                      </button>
                    </div>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      </div>
      {presets.notice.value && (
        <p class="notice" role="status">
          {presets.notice.value}
        </p>
      )}
    </div>
  );
}
