import { useEffect } from "preact/hooks";
import { logFailure } from "../../../log/log-failure";
import { uploadController } from "../../controllers/upload-instance";
import { BottomTabs, type TabSpec } from "../common";
import { useApp } from "../context";
import { EffectsPanel } from "../effects/EffectsPanel";
import { SlidersIcon, UploadIcon } from "../icons";
import { UploadPanel } from "./UploadPanel";

type UploadTab = "upload" | "effects";

const TABS: readonly TabSpec<UploadTab>[] = [
  { id: "upload", label: "Upload", icon: () => <UploadIcon size={14} /> },
  { id: "effects", label: "Effects", icon: () => <SlidersIcon size={14} /> },
];

export function UploadView() {
  const { window: win } = useApp();
  const upload = uploadController(win);

  useEffect(() => {
    void upload.open().catch(logFailure("[upload]", "open"));
  }, [upload]);

  // Quick FX follows the settings and the power while a file is loaded.
  const settings = win.effectSettings.value;
  const power = win.powerOn.value;
  const mode = upload.mode.value;
  const loaded = upload.buffer.value;
  useEffect(() => {
    upload.autoUpdate();
  }, [upload, settings, power, mode, loaded]);

  // A stored "packs" opens Effects: this mode has no Packs tab.
  const subview: UploadTab = win.nav.value.uploadSubview === "upload" ? "upload" : "effects";
  return (
    <div class="mode-view upload-view" data-subview={subview}>
      <div class="mode-content">
        {subview === "upload" ? <UploadPanel upload={upload} /> : <EffectsPanel />}
      </div>
      <BottomTabs
        label="Upload views"
        tabs={TABS}
        value={subview}
        onChange={(id) => win.navigate({ uploadSubview: id })}
      />
    </div>
  );
}
