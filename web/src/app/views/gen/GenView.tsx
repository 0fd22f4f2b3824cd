import { useEffect } from "preact/hooks";
import { logFailure } from "../../../log/log-failure";
import { genController } from "../../controllers/gen-instance";
import type { NavigationRecord } from "../../model/navigation";
import { BottomTabs, type TabSpec } from "../common";
import { useApp } from "../context";
import { EffectsPanel } from "../effects/EffectsPanel";
import { PacksView } from "../effects/PacksView";
import { DiscIcon, PackIcon, SaveIcon, SlidersIcon } from "../icons";
import { GenEffectsScope } from "./GenEffectsScope";
import { GenPlaying } from "./GenPlaying";
import { GenSaved } from "./GenSaved";
import "../../styles/gen.css";

type GenSubview = NavigationRecord["genSubview"];

const TABS: readonly TabSpec<GenSubview>[] = [
  { id: "now-playing", label: "Playing", icon: () => <DiscIcon size={14} /> },
  { id: "saved", label: "Saved", icon: () => <SaveIcon size={14} /> },
  { id: "effects", label: "Effects", icon: () => <SlidersIcon size={14} /> },
  { id: "packs", label: "Packs", icon: () => <PackIcon size={14} /> },
];

export function GenView() {
  const app = useApp();
  const win = app.window;
  const gen = genController(app.dispatch);

  useEffect(() => {
    void gen.open().catch(logFailure("[generator]", "opening the Gen view"));
    return () => gen.close();
  }, [gen]);

  const subview = win.nav.value.genSubview;
  const state = gen.state.value;
  let content = null;
  if (!state) content = <div class="gen-loading" aria-busy="true" />;
  else if (subview === "now-playing") content = <GenPlaying gen={gen} state={state} />;
  else if (subview === "saved") content = <GenSaved gen={gen} />;
  else
    content = (
      <GenEffectsScope gen={gen}>
        {subview === "effects" ? <EffectsPanel /> : <PacksView />}
      </GenEffectsScope>
    );

  return (
    <div class="mode-view gen-view" data-subview={subview}>
      <div class="mode-content">{content}</div>
      <BottomTabs
        label="Gen views"
        tabs={TABS}
        value={subview}
        onChange={(id) => win.navigate({ genSubview: id })}
      />
    </div>
  );
}
