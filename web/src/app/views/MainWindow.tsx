import type { ModeId } from "../model/navigation";
import { AmbientOverlay } from "./ambient/AmbientOverlay";
import { CaptureView } from "./capture/CaptureView";
import { useApp } from "./context";
import { FocusOverlay } from "./focus/FocusOverlay";
import { GenMode } from "./gen/GenMode";
import { Header } from "./Header";
import { SettingsOverlay } from "./overlays/SettingsOverlay";
import { SleepOverlay } from "./overlays/SleepOverlay";
import { RadioView } from "./radio/RadioView";
import { UploadView } from "./upload/UploadView";

/** The modes whose views exist in this build, in switcher order. */
export const AVAILABLE_MODES: readonly ModeId[] = [
  "radio",
  "system-audio",
  "gen",
  "upload",
  "ambient",
  "pomodoro",
];

export function MainWindow() {
  const { window: win } = useApp();
  if (!win.ready.value) return <div class="main-window loading" aria-busy="true" />;
  const { overlayView, mode } = win.nav.value;
  let content = null;
  if (overlayView === "settings") content = <SettingsOverlay />;
  else if (overlayView === "sleep") content = <SleepOverlay />;
  else if (overlayView === "pomodoro") content = <FocusOverlay />;
  else if (overlayView === "ambient") content = <AmbientOverlay />;
  else if (mode === "radio") content = <RadioView />;
  else if (mode === "system-audio") content = <CaptureView />;
  else if (mode === "gen") content = <GenMode />;
  else if (mode === "upload") content = <UploadView />;
  return (
    <div class="main-window">
      <Header modes={AVAILABLE_MODES} />
      {/* Rebuilt whenever the pair of overlay and mode changes. */}
      <main class="window-content" key={`${overlayView ?? "none"}:${mode}`}>
        {content}
      </main>
    </div>
  );
}
