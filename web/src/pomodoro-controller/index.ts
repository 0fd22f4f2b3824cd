import { appFileMediaUrl } from "../host/app-file-url";
import { sendNotification } from "../host/notification";
import { defineItem } from "../storage";
import { createChimePlayer } from "./chime";
import { createPomodoroController } from "./controller";

export * from "./controller";
export * from "./settings";
export * from "./templates";
export type * from "./types";

const stateItem = () => defineItem<unknown>("local:pomodoroState", { fallback: null });

function chimeElement(url: string): HTMLAudioElement {
  const element = new Audio(url);
  const release = () => URL.revokeObjectURL(url);
  element.addEventListener("ended", release, { once: true });
  element.addEventListener("error", release, { once: true });
  return element;
}

/** The one focus timer of the window. */
export const pomodoroController = createPomodoroController({
  store: {
    get: () => stateItem().getValue(),
    set: (state) => (state === null ? stateItem().removeValue() : stateItem().setValue(state)),
  },
  playChime: createChimePlayer({
    createContext: () => new AudioContext(),
    fetchFile: (path) => fetch(path),
    createElement: async (path) => chimeElement(await appFileMediaUrl(path)),
  }),
  // The desktop host grants notifications whenever it has a service; the cycle's switch decides.
  notify: (title, body) => sendNotification({ title, body }),
});
