import { useEffect, useMemo } from "preact/hooks";
import { logFailure } from "../../../log/log-failure";
import { createPresetsController, type PresetsController } from "../../controllers/presets";
import { useApp } from "../context";

/** A presets controller for as long as the calling view is open. */
export function usePresets(): PresetsController {
  const { window: win } = useApp();
  const presets = useMemo(
    () =>
      createPresetsController({
        settings: () => win.effectSettings.value,
        apply: win.editEffects,
      }),
    [win],
  );
  useEffect(() => {
    void presets.open().catch(logFailure("[presets]", "open"));
    return () => presets.close();
  }, [presets]);
  return presets;
}
