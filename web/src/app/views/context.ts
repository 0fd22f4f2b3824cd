import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { Broadcast, Message } from "../../init-shared/message-types";
import type { CapturePlayer } from "../controllers/capture";
import type { MainWindow } from "../controllers/main-window";

export interface AppServices {
  window: MainWindow;
  /** The player as the capture view drives it, directly rather than through messages. */
  capturePlayer: CapturePlayer;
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
