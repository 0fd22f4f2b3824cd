import { getStoredStationCatalog, refreshStationManifest } from "./catalog/stored-catalog";
import { defaultEffectSettings, normalize } from "./constants/effect-settings";
import { AudioEngine } from "./engine/audio-engine";
import { getHost } from "./host";
import { player } from "./player";
import { addCustomStation } from "./stations/custom-stations";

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
    refreshStationManifest,
    getStoredStationCatalog,
    addCustomStation,
    host: getHost(),
  };
}
