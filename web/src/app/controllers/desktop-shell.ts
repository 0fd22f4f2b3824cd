import { effect } from "@preact/signals";
import { ALL_STATIONS } from "../../catalog";
import type { EffectSettings } from "../../constants/effect-settings";
import { invoke, listen } from "../../host";
import { disableAutostart, enableAutostart, isAutostartEnabled } from "../../host/autostart";
import {
  GLOBAL_SHORTCUTS_UNAVAILABLE,
  isGlobalShortcutRegistered,
  registerGlobalShortcut,
  unregisterGlobalShortcut,
} from "../../host/global-shortcut";
import { sendMediaCommand } from "../../host/media";
import { findTray, setTrayIcon, setTrayMenu } from "../../host/tray";
import { logFailure } from "../../log/log-failure";
import { getActivePresetId, presetShortlist, selectPreset } from "../../presets";
import { loadGlobalShortcuts, registerGlobalShortcuts } from "../../shortcuts/global";
import { type GlobalShortcutPlayer, runGlobalAction } from "../../shortcuts/global-actions";
import { globalShortcutsUnavailable } from "../../shortcuts/global-status";
import { createTray, type TrayPlayer } from "../tray/tray-controller";
import { trayIconImage } from "../tray/tray-icon";
import type { MainWindow } from "./main-window";
import { windowItems } from "./settings-items";

/**
 * The window's desktop duties once it has opened: the tray's full menu and themed icon, kept up to
 * date, and the global playback shortcuts.
 */
export function startDesktopShell(
  player: TrayPlayer & GlobalShortcutPlayer,
  win: Pick<MainWindow, "theme" | "editEffects">,
): () => void {
  const tray = createTray({
    player,
    tray: {
      find: () => findTray(),
      setMenu: (id, items) => setTrayMenu(id, items),
      setIcon: (id, image) => setTrayIcon(id, image),
      onItem: (handler) => listen("tray-menu-item", handler),
    },
    autostart: {
      isEnabled: () => isAutostartEnabled(),
      enable: () => enableAutostart(),
      disable: () => disableAutostart(),
    },
    builtInStations: ALL_STATIONS,
    favoriteStationIds: async () => {
      const ids = await windowItems().favoriteStations.getValue();
      return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === "string") : [];
    },
    activePresetId: getActivePresetId,
    presetShortlist: async (activeId) =>
      (await presetShortlist(activeId)).map(({ itemId, label }) => ({ itemId, label })),
    selectPreset,
    presetChosen: (settings: EffectSettings) => win.editEffects(settings),
    paintIcon: (theme) => trayIconImage(theme),
  });

  let stopRepainting = () => {};
  void tray
    .open(win.theme.current.value)
    .then(() => {
      let first = true;
      stopRepainting = effect(() => {
        const theme = win.theme.current.value;
        if (first) {
          first = false;
          return;
        }
        void tray.paint(theme);
      });
    })
    .catch(logFailure("[tray]", "taking over the tray"));

  let stopShortcuts = () => {};
  void loadGlobalShortcuts()
    .then((bindings) =>
      registerGlobalShortcuts(
        bindings,
        {
          isRegistered: (accelerator) => isGlobalShortcutRegistered(accelerator),
          register: (accelerator) => registerGlobalShortcut(accelerator),
          unregister: (accelerator) => unregisterGlobalShortcut(accelerator),
          onPressed: (handler) =>
            listen("global-shortcut", ({ shortcut, state }) => {
              if (state === "Pressed") handler(shortcut);
            }),
        },
        (action) =>
          void runGlobalAction(action, player, (command) =>
            sendMediaCommand(invoke, command),
          )?.catch(logFailure("[shortcuts]", `the global ${action}`)),
        GLOBAL_SHORTCUTS_UNAVAILABLE,
      ),
    )
    .then((registration) => {
      globalShortcutsUnavailable.value = registration.unavailable;
      stopShortcuts = registration.dispose;
    })
    .catch(logFailure("[shortcuts]", "registering the global shortcuts"));

  return () => {
    tray.close();
    stopRepainting();
    stopShortcuts();
  };
}
