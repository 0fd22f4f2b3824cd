import { CUSTOM_BOUNDS } from "../../../pomodoro-controller/templates";
import type { CustomField } from "../../controllers/focus";
import { Switch } from "../common";
import { useApp } from "../context";

const FLAGS = [
  { key: "soundEnabled", title: "Transition chime", text: "Play a sound when phases change" },
  {
    key: "notifyEnabled",
    title: "Notification",
    text: "Show a notification for phase transitions",
  },
  { key: "autoStartNext", title: "Auto-start next", text: "Automatically begin the next phase" },
] as const;

const FIELDS: readonly { key: CustomField; label: string; unit: string }[] = [
  { key: "customFocusMinutes", label: "Focus", unit: "min" },
  { key: "customShortBreakMinutes", label: "Break", unit: "min" },
  { key: "customSessions", label: "Sessions", unit: "" },
  { key: "customLongBreakMinutes", label: "Long break", unit: "min" },
];

export function FocusSettings() {
  const { focus } = useApp();
  const settings = focus.settings.value;
  return (
    <div class="focus-settings">
      <section class="card focus-switches">
        {FLAGS.map((flag) => (
          <div class="focus-switch-row" key={flag.key}>
            <div>
              <p class="focus-switch-title">{flag.title}</p>
              <p class="muted-text">{flag.text}</p>
            </div>
            <Switch
              checked={settings[flag.key]}
              label={flag.title}
              onChange={(on) => void focus.setFlag(flag.key, on)}
            />
          </div>
        ))}
      </section>
      <section class="card focus-custom">
        <h3 class="section-title">Custom template</h3>
        <div class="focus-fields">
          {FIELDS.map((field) => {
            const { min, max } = CUSTOM_BOUNDS[field.key];
            return (
              <label class="focus-field" key={field.key}>
                <span>{field.label}</span>
                <input
                  class="field"
                  type="number"
                  min={min}
                  max={max}
                  aria-label={field.label}
                  value={settings[field.key]}
                  onInput={(e) =>
                    void focus.setCustom(field.key, (e.target as HTMLInputElement).value)
                  }
                />
                <span class="muted-text">
                  {min}–{max}
                  {field.unit && ` ${field.unit}`}
                </span>
              </label>
            );
          })}
        </div>
      </section>
    </div>
  );
}
