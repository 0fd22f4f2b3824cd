import { signal } from "@preact/signals";
import type { Message } from "../../init-shared/message-types";
import { logFailure } from "../../log/log-failure";
import {
  buildPomodoroConfig,
  clampCustomField,
  DEFAULT_POMODORO_SETTINGS,
} from "../../pomodoro-controller/templates";
import type {
  PomodoroSettings,
  PomodoroState,
  PomodoroTemplate,
} from "../../pomodoro-controller/types";
import { showAndStore, shownSignal } from "../model/stored-change";

export interface FocusDeps {
  timer: {
    init(): Promise<void>;
    getState(): PomodoroState | null;
    subscribe(listener: (state: PomodoroState | null) => void): () => void;
  };
  settings: {
    read(): Promise<PomodoroSettings>;
    write(settings: PomodoroSettings): Promise<void>;
    watch(callback: (settings: PomodoroSettings) => void): () => void;
  };
  dispatch(message: Message): Promise<unknown>;
}

export type CustomField =
  "customFocusMinutes" | "customShortBreakMinutes" | "customLongBreakMinutes" | "customSessions";

/** The focus view's side: the running cycle as it is told, the settings, and the messages it sends. */
export function createFocus(deps: FocusDeps) {
  const state = signal<PomodoroState | null>(deps.timer.getState());
  const settings = signal<PomodoroSettings>({ ...DEFAULT_POMODORO_SETTINGS });
  const disposers: (() => void)[] = [];

  const send = (message: Message) =>
    deps.dispatch(message).catch(logFailure("[pomodoro]", `sending ${message.type}`));

  function changeSettings(next: PomodoroSettings): Promise<void> {
    return showAndStore(
      shownSignal(settings),
      next,
      deps.settings.write,
      "[pomodoro]",
      "storing the focus settings",
    );
  }

  return {
    state,
    settings,

    /** Restores the timer (once, at window opening) and follows it and the settings. */
    async open(): Promise<void> {
      disposers.push(
        deps.timer.subscribe((next) => {
          state.value = next;
        }),
        deps.settings.watch((next) => {
          settings.value = next;
        }),
      );
      settings.value = await deps.settings
        .read()
        .catch(logFailure("[pomodoro]", "reading the focus settings", settings.value));
      await deps.timer.init().catch(logFailure("[pomodoro]", "restoring the focus timer"));
    },

    close(): void {
      for (const dispose of disposers.splice(0)) dispose();
    },

    async startTemplate(template: PomodoroTemplate): Promise<void> {
      const current = settings.value;
      await changeSettings({ ...current, lastTemplateId: template.id });
      await send({
        type: "START_POMODORO",
        config: buildPomodoroConfig(template, current),
        templateId: template.id,
      });
    },

    pauseOrResume: () => send({ type: state.value?.paused ? "RESUME_POMODORO" : "PAUSE_POMODORO" }),
    skip: () => send({ type: "SKIP_POMODORO_PHASE" }),
    cancel: () => send({ type: "CANCEL_POMODORO" }),

    setFlag(key: "autoStartNext" | "soundEnabled" | "notifyEnabled", value: boolean) {
      return changeSettings({ ...settings.value, [key]: value });
    },

    /** Clamped to the field's bounds; non-numeric input is stored as 1. */
    setCustom(key: CustomField, input: string | number) {
      return changeSettings({ ...settings.value, [key]: clampCustomField(key, input) });
    },
  };
}

export type Focus = ReturnType<typeof createFocus>;
