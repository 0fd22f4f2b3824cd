import { useState } from "preact/hooks";
import {
  type ClockInput,
  endTimeFromClock,
  formatClock,
  isValidClock,
  prefillEndTime,
  QUICK_TIMERS_MINUTES,
  sanitizeClockField,
  settleHour,
  settleMinute,
  sleepCountdownText,
} from "../../model/sleep";
import { useApp } from "../context";
import { MoonIcon } from "../icons";

export function SleepOverlay() {
  const { window: win } = useApp();
  const timer = win.playerState.value.sleepTimer;
  const now = win.clock.value;
  const mode = win.nav.value.sleepInputMode;
  const [clock, setClock] = useState<ClockInput>(() => prefillEndTime(Date.now()));

  const chooseMode = (next: "duration" | "end-time") => {
    if (next === "end-time") setClock(prefillEndTime(Date.now()));
    win.navigate({ sleepInputMode: next });
  };
  const valid = isValidClock(clock);
  const target = valid ? endTimeFromClock(clock, now) : null;

  return (
    <div class="overlay sleep-overlay scroll">
      <section class="card sleep-card">
        <div class="sleep-head">
          <h2 class="display-title">
            <MoonIcon size={15} /> Sleep Timer
          </h2>
          <span class="muted-text">Current time {formatClock(now)}</span>
        </div>
        <div class="segmented">
          <button
            type="button"
            class={mode === "duration" ? "segment active" : "segment"}
            aria-pressed={mode === "duration"}
            disabled={timer !== null}
            onClick={() => chooseMode("duration")}
          >
            Timer
          </button>
          <button
            type="button"
            class={mode === "end-time" ? "segment active" : "segment"}
            aria-pressed={mode === "end-time"}
            disabled={timer !== null}
            onClick={() => chooseMode("end-time")}
          >
            End at
          </button>
        </div>
        <p class="sleep-line">Will stop Radio</p>

        {timer ? (
          <div class="sleep-running">
            <p class="sleep-countdown">{sleepCountdownText(timer, now)}</p>
            <p class="muted-text">
              {timer.phase === "fading"
                ? "Hushwave is fading out and stopping playback now."
                : `Ends at ${formatClock(timer.targetTime)}`}
            </p>
            <button type="button" class="button ghost" onClick={() => void win.cancelSleep()}>
              Cancel
            </button>
          </div>
        ) : mode === "duration" ? (
          <div class="sleep-quick">
            <h3 class="section-title">Choose a quick timer</h3>
            <p class="muted-text">
              Good for falling asleep, short focus sessions, or letting a station wind down
              naturally.
            </p>
            <div class="quick-grid">
              {QUICK_TIMERS_MINUTES.map((minutes) => (
                <button
                  type="button"
                  key={minutes}
                  class="button quick"
                  onClick={() => void win.sleepFor(minutes)}
                >
                  {minutes}m
                </button>
              ))}
            </div>
          </div>
        ) : (
          <div class="sleep-end">
            <div class="clock-fields">
              <label class="clock-field">
                <span>Hour</span>
                <input
                  class="field"
                  type="text"
                  inputMode="numeric"
                  maxLength={2}
                  value={clock.hour}
                  onInput={(e) =>
                    setClock({
                      ...clock,
                      hour: sanitizeClockField((e.target as HTMLInputElement).value),
                    })
                  }
                  onBlur={() => setClock({ ...clock, hour: settleHour(clock.hour) })}
                />
              </label>
              <span class="clock-colon">:</span>
              <label class="clock-field">
                <span>Minute</span>
                <input
                  class="field"
                  type="text"
                  inputMode="numeric"
                  maxLength={2}
                  value={clock.minute}
                  onInput={(e) =>
                    setClock({
                      ...clock,
                      minute: sanitizeClockField((e.target as HTMLInputElement).value),
                    })
                  }
                  onBlur={() => setClock({ ...clock, minute: settleMinute(clock.minute) })}
                />
              </label>
              <div class="ampm">
                <button
                  type="button"
                  class={clock.pm ? "pill" : "pill active"}
                  aria-pressed={!clock.pm}
                  onClick={() => setClock({ ...clock, pm: false })}
                >
                  AM
                </button>
                <button
                  type="button"
                  class={clock.pm ? "pill active" : "pill"}
                  aria-pressed={clock.pm}
                  onClick={() => setClock({ ...clock, pm: true })}
                >
                  PM
                </button>
              </div>
            </div>
            <div class="sleep-set-row">
              <span class="muted-text">
                {target !== null ? `Set for ${formatClock(target)}` : ""}
              </span>
              <button
                type="button"
                class="button primary"
                disabled={target === null}
                onClick={() =>
                  target !== null && void win.sleepUntil(endTimeFromClock(clock, Date.now()))
                }
              >
                Set
              </button>
            </div>
          </div>
        )}
      </section>
    </div>
  );
}
