import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import {
  defaultShortcuts,
  eventToKey,
  formatKeyForDisplay,
  loadShortcuts,
  rebind,
  type ShortcutAction,
  type ShortcutBinding,
  saveShortcuts,
} from "../../../shortcuts";
import { globalShortcutsUnavailable } from "../../../shortcuts/global-status";
import type { SettingsSubview } from "../../model/navigation";
import { showAndStore } from "../../model/stored-change";
import { THEMES } from "../../model/themes";
import { BottomTabs, type TabSpec } from "../common";
import { useApp } from "../context";
import {
  ArrowDownIcon,
  ArrowUpIcon,
  CheckIcon,
  InfoIcon,
  KeyboardIcon,
  MutedIcon,
  NextIcon,
  PaletteIcon,
  PlayIcon,
  PrevIcon,
} from "../icons";
import { AboutView } from "./AboutView";

const TABS: readonly TabSpec<SettingsSubview>[] = [
  { id: "themes", label: "Themes", icon: () => <PaletteIcon size={14} /> },
  { id: "shortcuts", label: "Shortcuts", icon: () => <KeyboardIcon size={14} /> },
  { id: "about", label: "About", icon: () => <InfoIcon size={14} /> },
];

function ThemesView() {
  const { window: win } = useApp();
  const current = win.theme.current.value;
  return (
    <div class="themes-grid">
      {THEMES.map((theme) => {
        const [bg, bg2, accent, text, text2] = theme.preview;
        const chosen = theme.id === current;
        return (
          <button
            type="button"
            key={theme.id}
            aria-pressed={chosen}
            class={chosen ? "theme-tile chosen" : "theme-tile"}
            title={theme.description}
            onClick={() => void win.theme.set(theme.id)}
          >
            <span class="theme-preview" style={{ background: bg }}>
              <span class="theme-preview-bar" style={{ background: bg2 }}>
                <span class="theme-preview-dot" style={{ background: accent }} />
                <span class="theme-preview-line" style={{ background: text }} />
              </span>
              <span class="theme-preview-line short" style={{ background: text2 }} />
              {chosen && (
                <span class="theme-check" style={{ background: accent, color: bg }}>
                  <CheckIcon size={9} />
                </span>
              )}
            </span>
            <span class="theme-name">{theme.name}</span>
          </button>
        );
      })}
    </div>
  );
}

const ACTION_ICONS: Record<ShortcutAction, () => JSX.Element> = {
  "play-pause": () => <PlayIcon size={13} />,
  "next-station": () => <NextIcon size={13} />,
  "prev-station": () => <PrevIcon size={13} />,
  "volume-up": () => <ArrowUpIcon size={13} />,
  "volume-down": () => <ArrowDownIcon size={13} />,
  "toggle-mute": () => <MutedIcon size={13} />,
};

function ShortcutsView() {
  const [bindings, setBindings] = useState<ShortcutBinding[]>([]);
  const [capturing, setCapturing] = useState<ShortcutAction | null>(null);
  const shown = useRef(bindings);
  shown.current = bindings;

  // The radio view reads the stored keys: a binding that was not stored would not work there.
  const store = (next: ShortcutBinding[]) =>
    void showAndStore(
      {
        get: () => shown.current,
        set: (value) => {
          shown.current = value;
          setBindings(value);
        },
      },
      next,
      saveShortcuts,
      "[shortcuts]",
      "storing the key bindings",
    );

  useEffect(() => {
    void loadShortcuts().then(setBindings);
  }, []);

  useEffect(() => {
    if (!capturing) return;
    const onKey = (event: KeyboardEvent) => {
      // While capturing, every press is consumed.
      event.preventDefault();
      event.stopPropagation();
      if (event.key === "Escape") {
        setCapturing(null);
        return;
      }
      const key = eventToKey(event);
      if (!key) return;
      setCapturing(null);
      store(rebind(bindings, capturing, key));
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [capturing, bindings]);

  return (
    <div class="shortcuts-view">
      <div class="shortcuts-head">
        <h3 class="section-title">Keyboard Shortcuts</h3>
        <button
          type="button"
          class="button ghost small"
          onClick={() => {
            setCapturing(null);
            store(defaultShortcuts());
          }}
        >
          Reset
        </button>
      </div>
      <div class="shortcut-grid">
        {bindings.map((binding) => {
          const active = capturing === binding.action;
          return (
            <button
              type="button"
              key={binding.action}
              class={active ? "shortcut-tile capturing" : "shortcut-tile"}
              onClick={() => setCapturing(binding.action)}
            >
              <span class="shortcut-icon">{ACTION_ICONS[binding.action]()}</span>
              <span class="shortcut-label">{binding.label}</span>
              <kbd class="shortcut-key">
                {active ? "Press..." : formatKeyForDisplay(binding.key)}
              </kbd>
            </button>
          );
        })}
      </div>
      {globalShortcutsUnavailable.value && (
        <p class="muted-text global-shortcuts-note" role="note">
          {globalShortcutsUnavailable.value}
        </p>
      )}
    </div>
  );
}

export function SettingsOverlay() {
  const { window: win } = useApp();
  const subview = win.nav.value.settingsSubview;
  return (
    <div class="mode-view settings-overlay">
      <div class="mode-content scroll padded">
        {subview === "themes" ? (
          <ThemesView />
        ) : subview === "shortcuts" ? (
          <ShortcutsView />
        ) : (
          <AboutView />
        )}
      </div>
      <BottomTabs
        label="Settings views"
        tabs={TABS}
        value={subview}
        onChange={(id) => win.navigate({ settingsSubview: id })}
      />
    </div>
  );
}
