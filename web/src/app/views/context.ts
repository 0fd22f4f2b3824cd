import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { Broadcast, Message } from "../../init-shared/message-types";
import type { AmbientMix } from "../controllers/ambient";
import type { CapturePlayer } from "../controllers/capture";
import type { Focus } from "../controllers/focus";
import type { MainWindow } from "../controllers/main-window";
import type { Updates } from "../controllers/updates";

export interface AppServices {
  window: MainWindow;
  /** The player as the capture view drives it, directly rather than through messages. */
  capturePlayer: CapturePlayer;
  /** The focus view's timer state, settings and messages. */
  focus: Focus;
  /** The BG view's ambience mix. */
  ambient: AmbientMix;
  /** Settings → About's update check and install. */
  updates: Updates;
  dispatch(message: Message): Promise<unknown>;
  listen(listener: (record: Broadcast) => void): () => void;
  /** Opens an address in the default browser. */
  openExternal(url: string): void;
  appVersion(): Promise<string | null>;
  /** Creates the separate element of the custom stream test. */
  createTestElement(): HTMLAudioElement;
}

export const AppContext = createContext<AppServices | null>(null);

export function useApp(): AppServices {
  const services = useContext(AppContext);
  if (!services) throw new Error("AppContext is missing");
  return services;
}
