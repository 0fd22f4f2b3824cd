import type { PomodoroConfig } from "../pomodoro-controller/types";
import type { AmbientSound } from "./ambient-catalog";
import type { AmbientController } from "./ambient-controller";
import { normalizeAmbientState } from "./ambient-state";
import type { Message } from "./message-types";

export type FocusAndAmbienceMessage =
  | { type: "SET_AMBIENT"; state: unknown; baseUrl: string; sounds: AmbientSound[] }
  | { type: "START_POMODORO"; config: PomodoroConfig; templateId: string }
  | { type: "PAUSE_POMODORO" }
  | { type: "RESUME_POMODORO" }
  | { type: "SKIP_POMODORO_PHASE" }
  | { type: "CANCEL_POMODORO" };

interface PomodoroOperations {
  start(config: PomodoroConfig, templateId: string): Promise<void>;
  pause(): Promise<void>;
  resume(): Promise<void>;
  skip(): Promise<void>;
  cancel(): Promise<void>;
}

type Register = (type: string, handle: (message: Message) => Promise<unknown> | unknown) => void;

/** The focus timer is loaded on the first focus message. */
const loadPomodoro = async (): Promise<PomodoroOperations> =>
  (await import("../pomodoro-controller")).pomodoroController;

export function registerFocusAndAmbienceMessages(
  register: Register,
  ambient: () => AmbientController,
  pomodoro: () => Promise<PomodoroOperations> = loadPomodoro,
): void {
  register("SET_AMBIENT", (message) => {
    const m = message as Extract<FocusAndAmbienceMessage, { type: "SET_AMBIENT" }>;
    if (typeof m.baseUrl !== "string" || !Array.isArray(m.sounds)) {
      throw new Error("SET_AMBIENT needs a baseUrl text and a sounds list.");
    }
    const controller = ambient();
    controller.setCatalog(m.baseUrl, m.sounds);
    controller.applyState(normalizeAmbientState(m.state));
  });
  register("START_POMODORO", async (message) => {
    const m = message as Extract<FocusAndAmbienceMessage, { type: "START_POMODORO" }>;
    await (await pomodoro()).start(m.config, m.templateId);
  });
  register("PAUSE_POMODORO", async () => (await pomodoro()).pause());
  register("RESUME_POMODORO", async () => (await pomodoro()).resume());
  register("SKIP_POMODORO_PHASE", async () => (await pomodoro()).skip());
  register("CANCEL_POMODORO", async () => (await pomodoro()).cancel());
}
