import { computed, type Signal } from "@preact/signals";
import type { ComponentChildren } from "preact";
import { useMemo } from "preact/hooks";
import { defaultEffectSettings, type EffectSettings } from "../../../constants/effect-settings";
import { logFailure } from "../../../log/log-failure";
import type { GenController } from "../../controllers/gen";
import { AppContext, useApp } from "../context";

/**
 * The shared effects and packs views, bound to the generator's own settings instead of the
 * window's: the same panels, while the radio's stack stays as the user left it.
 */
export function GenEffectsScope(props: { gen: GenController; children: ComponentChildren }) {
  const app = useApp();
  const { gen } = props;
  const scoped = useMemo(() => {
    const stored = () => gen.state.value;
    const edit = (settings: EffectSettings, power?: boolean) =>
      void gen.editEffects(settings, power).catch(logFailure("[generator]", "storing effects"));
    return {
      ...app,
      window: {
        ...app.window,
        // Read-only views of the stored state; the panels change it through the two functions.
        effectSettings: computed(
          () => stored()?.effectSettings ?? defaultEffectSettings(),
        ) as Signal<EffectSettings>,
        powerOn: computed(() => stored()?.effectsPowerOn ?? true) as Signal<boolean>,
        editEffects: (settings: EffectSettings) => edit(settings),
        setPower: (on: boolean) => edit(stored()?.effectSettings ?? defaultEffectSettings(), on),
      },
    };
  }, [app, gen]);
  return <AppContext.Provider value={scoped}>{props.children}</AppContext.Provider>;
}
