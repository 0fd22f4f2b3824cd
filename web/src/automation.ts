import { getStoredStationCatalog, refreshStationManifest } from "./catalog/stored-catalog";
import { defaultEffectSettings, normalize } from "./constants/effect-settings";
import { BUILT_IN_PRESETS } from "./constants/presets";
import { APPLY_ORDER, createEffectUnits, LIVE_CHAIN, LIVE_TEXTURES } from "./effects/registry";
import { AudioEngine, WORKLET_MODULES } from "./engine/audio-engine";
import { getHost } from "./host";
import { disableAutostart, enableAutostart, isAutostartEnabled } from "./host/autostart";
import { isPermissionGranted, sendNotification } from "./host/notification";
import { player } from "./player";
import { addCustomStation } from "./stations/custom-stations";
import type { renderAndEncode } from "./upload/headless-cover";

declare global {
  interface Window {
    __hushwave?: Record<string, unknown>;
  }
}

/** Handles for WebDriver-driven tests and benchmarks; installed only under automation. */
export function installAutomationHooks(): void {
  window.__hushwave = {
    player,
    AudioEngine,
    normalize,
    defaultEffectSettings,
    // What a page-side check needs to build the chain by hand beside the engine.
    BUILT_IN_PRESETS,
    createEffectUnits,
    APPLY_ORDER,
    LIVE_CHAIN,
    LIVE_TEXTURES,
    WORKLET_MODULES,
    refreshStationManifest,
    getStoredStationCatalog,
    addCustomStation,
    host: getHost(),
    // The desktop shell's plug-ins, as the views call them.
    notifications: { isPermissionGranted, sendNotification },
    autostart: { isAutostartEnabled, enableAutostart, disableAutostart },
    // The cover builder's render and encoding as an export runs them, for its benchmark.
    renderCover: async (...args: Parameters<typeof renderAndEncode>) =>
      (await import("./upload/headless-cover")).renderAndEncode(...args),
  };
}
