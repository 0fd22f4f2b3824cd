import { useEffect, useMemo } from "preact/hooks";
import { logFailure } from "../../../log/log-failure";
import { createCaptureController } from "../../controllers/capture";
import { windowItems } from "../../controllers/settings-items";
import type { NavigationRecord } from "../../model/navigation";
import { BottomTabs, type TabSpec } from "../common";
import { useApp } from "../context";
import { EffectsPanel } from "../effects/EffectsPanel";
import { PacksView } from "../effects/PacksView";
import { DiscIcon, PackIcon, SlidersIcon } from "../icons";
import { CaptureCard } from "./CaptureCard";
import { OutputChoice } from "./OutputChoice";
import { SourcePicker } from "./SourcePicker";

type CaptureSubview = NavigationRecord["systemAudioSubview"];

const TABS: readonly TabSpec<CaptureSubview>[] = [
  { id: "now-playing", label: "Playing", icon: () => <DiscIcon size={14} /> },
  { id: "effects", label: "Effects", icon: () => <SlidersIcon size={14} /> },
  { id: "packs", label: "Packs", icon: () => <PackIcon size={14} /> },
];

export function CaptureView() {
  const app = useApp();
  const win = app.window;
  const capture = useMemo(
    () =>
      createCaptureController({
        player: app.capturePlayer,
        pinnedSources: windowItems().pinnedSources,
        deviceEvents: typeof navigator !== "undefined" ? (navigator.mediaDevices ?? null) : null,
      }),
    [app],
  );

  useEffect(() => {
    void capture.open().catch(logFailure("[capture]", "open"));
    return () => capture.close();
  }, [capture]);

  const subview = win.nav.value.systemAudioSubview;
  let content = null;
  if (subview === "now-playing") {
    content = (
      <div class="capture-playing scroll">
        {capture.state.value.systemCaptureActive ? (
          <CaptureCard capture={capture} />
        ) : (
          <SourcePicker capture={capture} />
        )}
        <OutputChoice capture={capture} />
      </div>
    );
  } else if (subview === "effects") {
    content = <EffectsPanel />;
  } else {
    content = <PacksView />;
  }

  return (
    <div class="mode-view capture-view" data-subview={subview}>
      <div class="mode-content">{content}</div>
      <BottomTabs
        label="Capture views"
        tabs={TABS}
        value={subview}
        onChange={(id) => win.navigate({ systemAudioSubview: id })}
      />
    </div>
  );
}
