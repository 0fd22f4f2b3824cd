import { ChannelRegistry } from "./channel";
import { EventListeners } from "./events";
import type { Host } from "./types";

interface IpcHandler {
  postMessage(message: { cmd: string; args: unknown }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: IpcHandler } };
    /** Called by the host, in order, for every message on a page-created channel. */
    __hushwaveChannel?: (id: number, message: unknown) => void;
    /** Called by the host, in order, for every event it emits. */
    __hushwaveEvent?: (event: string, payload: unknown) => void;
  }
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The bridge to the native host through WebKit's script message handler with reply. */
export function createWebKitHost(target: Window = window): Host | null {
  const ipc = target.webkit?.messageHandlers?.ipc;
  if (!ipc) return null;
  const channels = new ChannelRegistry();
  target.__hushwaveChannel = (id, message) => {
    channels.deliver(id, message);
  };
  const events = new EventListeners();
  target.__hushwaveEvent = (event, payload) => {
    events.deliver(event, payload);
  };
  return {
    async invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
      // Channels serialise through toJSON; a round trip also drops undefined fields.
      const wireArgs: unknown = JSON.parse(JSON.stringify(args));
      let reply: unknown;
      try {
        reply = await ipc.postMessage({ cmd: name, args: wireArgs });
      } catch (error) {
        throw new Error(errorText(error));
      }
      return JSON.parse(String(reply)) as T;
    },
    createChannel: (onmessage) => channels.create(onmessage),
    listen: (event, handler) => events.listen(event, handler),
  };
}
