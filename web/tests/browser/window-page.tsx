// The real main window in a test page, with idle services for the views the page does not show.
import { render } from "preact";
import { createAmbientMix } from "../../src/app/controllers/ambient";
import { createFocus } from "../../src/app/controllers/focus";
import { createMainWindow, type WindowPlayer } from "../../src/app/controllers/main-window";
import { windowItems } from "../../src/app/controllers/settings-items";
import { createUpdates } from "../../src/app/controllers/updates";
import { themeStyleSheet } from "../../src/app/model/themes";
import { AppContext, type AppServices } from "../../src/app/views/context";
import { AVAILABLE_MODES, MainWindow } from "../../src/app/views/MainWindow";
import { builtInAmbientCatalog } from "../../src/init-shared/ambient-catalog";
import { normalizeAmbientState } from "../../src/init-shared/ambient-state";

/** The window's services a page does not show: idle ones, so that the window opens. */
function idleServices(): Omit<AppServices, "window" | "capturePlayer" | "dispatch"> {
  return {
    updates: createUpdates({
      mode: async () => "off",
      check: async () => null,
      downloadAndInstall: async () => {},
      relaunch: async () => {},
    }),
    focus: createFocus({
      timer: { init: async () => {}, getState: () => null, subscribe: () => () => {} },
      settings: {
        read: () => Promise.reject(new Error("not shown")),
        write: async () => {},
        watch: () => () => {},
      },
      dispatch: async () => undefined,
    }),
    ambient: createAmbientMix({
      catalog: { read: async () => builtInAmbientCatalog(), watch: () => () => {} },
      state: { read: async () => normalizeAmbientState(null), write: async () => {} },
      failures: { get: () => new Set(), subscribe: () => () => {} },
      dispatch: async () => undefined,
    }),
    listen: () => () => {},
    openExternal: () => {},
    appVersion: async () => null,
    createTestElement: () => new Audio(),
  };
}

/** Mounts the main window in its themed look over `player`, and opens it. */
export async function mountMainWindow(
  root: HTMLElement,
  player: WindowPlayer,
  services: Pick<AppServices, "capturePlayer" | "dispatch">,
): Promise<void> {
  const style = document.createElement("style");
  style.textContent = themeStyleSheet();
  document.head.append(style);
  const win = createMainWindow({
    player,
    items: windowItems(),
    root: document.documentElement,
    modes: AVAILABLE_MODES,
    refreshManifests: async () => {},
    restoreActivePreset: async () => null,
  });
  render(
    <AppContext.Provider value={{ ...idleServices(), ...services, window: win }}>
      <MainWindow />
    </AppContext.Provider>,
    root,
  );
  await win.open();
}
