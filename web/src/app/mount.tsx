import { render } from "preact";
import { refreshStationManifest } from "../catalog";
import { refreshTemplateManifest } from "../generator/template-store";
import { getHost, invoke } from "../host";
import { setMediaPlayerState, startMediaPlayer } from "../host/media";
import { hostUpdater } from "../host/updater";
import { ambientController } from "../init-shared/ambient-instance";
import {
  getStoredAmbientCatalog,
  refreshAmbientManifest,
  watchAmbientCatalog,
} from "../init-shared/ambient-manifest-store";
import { readAmbientState, writeAmbientState } from "../init-shared/ambient-state";
import { addBroadcastListener, dispatchMessage } from "../init-shared/message-controller";
import { logFailure } from "../log/log-failure";
import type { Player } from "../player";
import {
  pomodoroController,
  readPomodoroSettings,
  watchPomodoroSettings,
  writePomodoroSettings,
} from "../pomodoro-controller";
import { refreshPackManifest, refreshPresetManifest, restoreActivePreset } from "../presets";
import { loadAllStations } from "../stations/resolve";
import { createAmbientMix } from "./controllers/ambient";
import { startDesktopShell } from "./controllers/desktop-shell";
import { createFocus } from "./controllers/focus";
import { desktopGenerator } from "./controllers/gen-presence";
import { createMainWindow } from "./controllers/main-window";
import { startMediaPlayerBridge } from "./controllers/media-player-bridge";
import { windowItems } from "./controllers/settings-items";
import { createUpdates } from "./controllers/updates";
import { trackFocusModality } from "./focus-modality";
import { themeStyleSheet } from "./model/themes";
import { AppContext, type AppServices } from "./views/context";
import { AVAILABLE_MODES, MainWindow } from "./views/MainWindow";
import "./styles/fonts";
import "./styles/app.css";
import "./styles/capture.css";
import "./styles/focus.css";
import "./styles/ambient.css";
import "./styles/upload.css";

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
        refreshTemplateManifest(),
        refreshAmbientManifest(),
      ]),
    restoreActivePreset,
  });
  // Asked once, at opening, so About shows it without a late change.
  const version = invoke<string>("plugin:app|version").catch(
    logFailure("[app]", "reading the version", null),
  );
  const focus = createFocus({
    timer: pomodoroController,
    settings: {
      read: readPomodoroSettings,
      write: writePomodoroSettings,
      watch: watchPomodoroSettings,
    },
    dispatch: dispatchMessage,
  });
  const ambient = createAmbientMix({
    catalog: { read: getStoredAmbientCatalog, watch: watchAmbientCatalog },
    state: { read: readAmbientState, write: writeAmbientState },
    failures: {
      get: () => ambientController().failedIds(),
      subscribe: (listener) => ambientController().onFailuresChanged(listener),
    },
    dispatch: dispatchMessage,
  });
  const updates = createUpdates(hostUpdater());
  const services: AppServices = {
    window: win,
    updates,
    capturePlayer: player,
    focus,
    ambient,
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
  void win
    .open()
    .then(() => startDesktopShell(player, win))
    .catch(logFailure("[app]", "opening the window"));
  startMediaPlayerBridge({
    player,
    generator: desktopGenerator,
    stations: loadAllStations,
    playStation: (stationId) => dispatchMessage({ type: "PLAY_RADIO", stationId }),
    start: (onAction) => startMediaPlayer(invoke, getHost().createChannel(onAction)),
    publish: (state) => setMediaPlayerState(invoke, state),
  });
  // Silent: a failure is only logged, and only a user-initiated check shows one.
  void updates.open().catch(logFailure("[updater]", "learning how updates come"));
  void focus.open().catch(logFailure("[pomodoro]", "opening the focus timer"));
  void ambient.open().catch(logFailure("[Ambient]", "opening the ambience mix"));
}
