import {
  allTemplates,
  formatPomodoroDuration,
  PHASE_LABELS,
} from "../../../pomodoro-controller/templates";
import type { PomodoroState, PomodoroTemplate } from "../../../pomodoro-controller/types";
import { useApp } from "../context";
import { CloseIcon, PauseIcon, PlayIcon, SkipIcon, TimerIcon } from "../icons";

const TEMPLATE_ICONS: Record<string, string> = {
  custom: "✎",
  standard: "◷",
  "deep-work": "◆",
  "extended-focus": "◎",
  "flow-state": "≈",
  "short-sprint": "»",
};

function remainingMs(state: PomodoroState, now: number): number {
  return state.paused ? (state.remainingMs ?? 0) : state.targetTime - now;
}

/** One dot per session: filled once done (and during its own break), ringed while current. */
function sessionDot(state: PomodoroState, session: number): "done" | "current" | "todo" {
  if (session < state.currentSession) return "done";
  if (session > state.currentSession) return "todo";
  return state.phase === "focus" ? "current" : "done";
}

function RunningCycle(props: { state: PomodoroState }) {
  const { window: win, focus } = useApp();
  const { state } = props;
  const template = allTemplates(focus.settings.value).find((t) => t.id === state.templateId);
  const sessions = Array.from({ length: state.totalSessions }, (_, i) => i + 1);
  return (
    <section class="card focus-card">
      <p class={`focus-phase phase-${state.phase}`}>{PHASE_LABELS[state.phase]}</p>
      {state.phase === "focus" && (
        <p class="muted-text">
          {state.currentSession} of {state.totalSessions}
        </p>
      )}
      <p class="focus-countdown" role="timer" aria-label="Time left">
        {formatPomodoroDuration(remainingMs(state, win.clock.value))}
      </p>
      <div class="focus-dots" aria-hidden="true">
        {sessions.map((session) => (
          <span key={session} class={`focus-dot ${sessionDot(state, session)}`} />
        ))}
      </div>
      {state.paused && <span class="tag">Paused</span>}
      {template && (
        <p class="muted-text">
          {template.name} — {state.config.focusMinutes}/{state.config.shortBreakMinutes}
        </p>
      )}
      <div class="focus-actions">
        <button
          type="button"
          class="button primary"
          aria-label={state.paused ? "Resume" : "Pause"}
          onClick={() => void focus.pauseOrResume()}
        >
          {state.paused ? <PlayIcon size={13} /> : <PauseIcon size={13} />}
          {state.paused ? "Resume" : "Pause"}
        </button>
        <button
          type="button"
          class="button ghost"
          aria-label="Skip phase"
          title="Skip to next phase"
          onClick={() => void focus.skip()}
        >
          <SkipIcon size={13} />
        </button>
        <button type="button" class="button ghost" onClick={() => void focus.cancel()}>
          <CloseIcon size={13} />
          Cancel
        </button>
      </div>
    </section>
  );
}

function TemplateTile(props: { template: PomodoroTemplate; chosen: boolean }) {
  const { focus } = useApp();
  const { template } = props;
  return (
    <button
      type="button"
      class={props.chosen ? "card template-tile chosen" : "card template-tile"}
      aria-pressed={props.chosen}
      aria-label={template.name}
      title={template.description}
      onClick={() => void focus.startTemplate(template)}
    >
      <span class="template-icon" aria-hidden="true">
        {TEMPLATE_ICONS[template.id] ?? template.name.charAt(0)}
      </span>
      <span class="template-name">{template.name}</span>
      <span class="template-numbers">
        {template.focusMinutes}/{template.shortBreakMinutes} × {template.sessions}
      </span>
      <span class="template-description">{template.description}</span>
    </button>
  );
}

export function FocusTimer() {
  const { focus } = useApp();
  const state = focus.state.value;
  if (state) return <RunningCycle state={state} />;
  const settings = focus.settings.value;
  return (
    <div class="focus-start">
      <h2 class="display-title">
        <TimerIcon size={15} /> Focus
      </h2>
      <div class="template-grid">
        {allTemplates(settings).map((template) => (
          <TemplateTile
            key={template.id}
            template={template}
            chosen={template.id === settings.lastTemplateId}
          />
        ))}
      </div>
    </div>
  );
}
