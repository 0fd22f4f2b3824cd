import { createAmbientMix } from "../../src/app/controllers/ambient";
import { createFocus } from "../../src/app/controllers/focus";
import { createUpdates } from "../../src/app/controllers/updates";
import type { AppServices } from "../../src/app/views/context";
import { builtInAmbientCatalog } from "../../src/init-shared/ambient-catalog";
import { normalizeAmbientState } from "../../src/init-shared/ambient-state";

/** The window's services a page does not show: idle ones, so that the window opens. */
export function idleServices(): Omit<AppServices, "window" | "capturePlayer" | "dispatch"> {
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
