import { MODES, type ModeId } from "../model/navigation";
import { sleepCountdownText } from "../model/sleep";
import { useApp } from "./context";
import { dragRegionPress } from "./drag-region";
import {
  CaptureIcon,
  GearIcon,
  GenIcon,
  LayersIcon,
  MoonIcon,
  RadioIcon,
  TimerIcon,
  UploadIcon,
} from "./icons";

const MODE_ICONS: Partial<Record<ModeId, () => preact.JSX.Element>> = {
  radio: () => <RadioIcon size={14} />,
  "system-audio": () => <CaptureIcon size={14} />,
  gen: () => <GenIcon size={14} />,
  upload: () => <UploadIcon size={14} />,
  ambient: () => <LayersIcon size={14} />,
  pomodoro: () => <TimerIcon size={14} />,
};

export function Header(props: { modes: readonly ModeId[] }) {
  const { window: win } = useApp();
  const nav = win.nav.value;
  const timer = win.playerState.value.sleepTimer;
  const countdown = timer ? sleepCountdownText(timer, win.clock.value) : null;
  const fading = timer?.phase === "fading";
  return (
    <header class="header" data-drag-region="" onPointerDown={(e) => dragRegionPress(e)}>
      {timer && (
        <button
          type="button"
          class="sleep-badge"
          title={fading ? "Sleep timer fading out" : `Sleep timer ${countdown} remaining`}
          onClick={() => win.navigate({ overlayView: "sleep" })}
        >
          <MoonIcon size={11} />
          <span class="sleep-badge-time">{countdown}</span>
        </button>
      )}
      <nav class="mode-pills" aria-label="Modes">
        {MODES.filter((m) => props.modes.includes(m.id)).map((mode) => {
          const active = nav.mode === mode.id;
          return (
            <button
              type="button"
              key={mode.id}
              class={active ? "pill active" : "pill"}
              aria-label={mode.label}
              title={mode.label}
              aria-current={active ? "page" : undefined}
              onClick={() => win.chooseMode(mode.id)}
            >
              {MODE_ICONS[mode.id]?.()}
              {active && <span class="pill-label">{mode.label}</span>}
            </button>
          );
        })}
      </nav>
      <span class="header-spacer" />
      <button
        type="button"
        class={`icon-button${timer ? " accented" : ""}${nav.overlayView === "sleep" ? " pressed" : ""}`}
        aria-label="Sleep timer"
        title={countdown ?? "Sleep timer"}
        aria-pressed={nav.overlayView === "sleep"}
        onClick={() => win.toggleOverlay("sleep")}
      >
        <MoonIcon />
      </button>
      <button
        type="button"
        class={`icon-button${nav.overlayView === "settings" ? " pressed" : ""}`}
        aria-label="Settings"
        title="Settings"
        aria-pressed={nav.overlayView === "settings"}
        onClick={() => win.toggleOverlay("settings")}
      >
        <GearIcon />
      </button>
    </header>
  );
}
