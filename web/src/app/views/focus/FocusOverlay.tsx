import { BottomTabs, type TabSpec } from "../common";
import { useApp } from "../context";
import { SlidersIcon, TimerIcon } from "../icons";
import { FocusSettings } from "./FocusSettings";
import { FocusTimer } from "./FocusTimer";

const TABS: readonly TabSpec<"timer" | "settings">[] = [
  { id: "timer", label: "Timer", icon: () => <TimerIcon size={14} /> },
  { id: "settings", label: "Settings", icon: () => <SlidersIcon size={14} /> },
];

export function FocusOverlay() {
  const { window: win } = useApp();
  const subview = win.nav.value.pomodoroSubview;
  return (
    <div class="mode-view focus-overlay">
      <div class="mode-content scroll padded">
        {subview === "timer" ? <FocusTimer /> : <FocusSettings />}
      </div>
      <BottomTabs
        label="Focus views"
        tabs={TABS}
        value={subview}
        onChange={(id) => win.navigate({ pomodoroSubview: id })}
      />
    </div>
  );
}
