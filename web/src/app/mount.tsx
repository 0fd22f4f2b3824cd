import { render } from "preact";
import { refreshStationManifest } from "../catalog";
import { invoke } from "../host";
import { addBroadcastListener, dispatchMessage } from "../init-shared/message-controller";
import { logFailure } from "../log/log-failure";
import type { Player } from "../player";
import { refreshPackManifest, refreshPresetManifest, restoreActivePreset } from "../presets";
import { createMainWindow } from "./controllers/main-window";
import { windowItems } from "./controllers/settings-items";
import { trackFocusModality } from "./focus-modality";
import { themeStyleSheet } from "./model/themes";
import { AppContext, type AppServices } from "./views/context";
import { AVAILABLE_MODES, MainWindow } from "./views/MainWindow";
import "./styles/fonts";
import "./styles/app.css";
import "./styles/capture.css";

function installThemeSheet(): void {
  const style = document.createElement("style");
  style.id = "hushwave-themes";
  style.textContent = themeStyleSheet();
  document.head.append(style);
}

/** Mounts the main window into the page element and runs its one-time opening duties. */
export function mountApp(root: HTMLElement, player: Player): void {
  installThemeSheet();
  trackFocusModality();
  // Nothing starts focused: the first key press must not land on a control by accident.
  (document.activeElement as HTMLElement | null)?.blur?.();
  const win = createMainWindow({
    player,
    items: windowItems(),
    root: document.documentElement,
    modes: AVAILABLE_MODES,
    refreshManifests: () =>
      Promise.allSettled([
        refreshStationManifest(),
        refreshPresetManifest(),
        refreshPackManifest(),
      ]),
    restoreActivePreset,
  });
  // Asked once, at opening, so About shows it without a late change.
  const version = invoke<string>("plugin:app|version").catch(
    logFailure("[app]", "reading the version", null),
  );
  const services: AppServices = {
    window: win,
    capturePlayer: player,
    dispatch: dispatchMessage,
    listen: addBroadcastListener,
    openExternal: (url) => {
      invoke("plugin:opener|open_url", { url }).catch(logFailure("[app]", "opening a link"));
    },
    appVersion: () => version,
    createTestElement: () => new Audio(),
  };
  render(
    <AppContext.Provider value={services}>
      <MainWindow />
    </AppContext.Provider>,
    root,
  );
  void win.open().catch(logFailure("[app]", "opening the window"));
}
