import { useEffect, useRef, useState } from "preact/hooks";
import { logFailure } from "../../../log/log-failure";
import { getRecentPresetIds, watchRecentPresetIds } from "../../../presets";
import { quickPresets, quickPresetText } from "../../../upload/quick-presets";
import { TEXT } from "../../../upload/texts";
import type { UploadController } from "../../controllers/upload";
import { useApp } from "../context";
import { usePresets } from "../effects/usePresets";

/** Quick FX's short list of presets to try on the file. */
export function QuickPresets({ upload }: { upload: UploadController }) {
  const { window: win } = useApp();
  const presets = usePresets();
  const [recents, setRecents] = useState<string[]>([]);
  const appliedOnce = useRef(false);

  useEffect(() => {
    void getRecentPresetIds()
      .then(setRecents)
      .catch(logFailure("[presets]", "reading the recent presets"));
    return watchRecentPresetIds(setRecents);
  }, []);

  const entries = quickPresets({
    activeId: presets.activeId.value,
    favoriteIds: presets.favorites.value,
    custom: presets.saved.value,
    recentIds: recents,
    builtIns: presets.library.value.presets,
  });

  const choose = async (id: string) => {
    await presets.choose(id);
    win.setPower(true);
  };

  // Once per opening: a file in Quick FX mode starts from the active preset's sound.
  const active = entries.find((entry) => entry.label === "active");
  useEffect(() => {
    if (appliedOnce.current || !presets.loaded.value || !active) return;
    if (!upload.file.value || upload.mode.value !== "quick-fx") return;
    appliedOnce.current = true;
    void choose(active.preset.id).catch(logFailure("[presets]", "applying the active preset"));
  });

  if (entries.length === 0) {
    return upload.effectsActive.value ? null : (
      <p class="muted-text upload-note">{TEXT.noEffects}</p>
    );
  }
  const chosen = presets.activeId.value;
  const shown = entries.some((entry) => entry.preset.id === chosen) ? (chosen ?? "") : "";
  return (
    <select
      class="select upload-quick"
      aria-label={TEXT.quickPresets}
      value={shown}
      onChange={(event) => {
        const id = event.currentTarget.value;
        if (id) void choose(id).catch(logFailure("[presets]", "choosing a quick preset"));
      }}
    >
      <option value="">{TEXT.quickPresets}</option>
      <optgroup label={TEXT.quickAccess}>
        {entries.map((entry) => (
          <option key={entry.preset.id} value={entry.preset.id}>
            {quickPresetText(entry)}
          </option>
        ))}
      </optgroup>
    </select>
  );
}
