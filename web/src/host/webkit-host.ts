import {
  ANSWER_PARTS_TYPE,
  type AnswerNote,
  askingForParts,
  fetchAnswerParts,
} from "./answer-in-parts";
import { ChannelRegistry } from "./channel";
import { readChannelBytes } from "./channel-bytes";
import { EventListeners } from "./events";
import { postInParts } from "./post-in-parts";
import type { Channel, ChannelOptions, Host } from "./types";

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

/** Where the host's binary routes answer, from the app's pages and from a dev server alike. */
export const HOST_ROUTES = "hushwave://app/_host/";

/** fetch sends no shared memory: such a view is copied first. */
function sendable(body: ArrayBufferView | ArrayBuffer): Uint8Array<ArrayBuffer> {
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  const bytes = new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  return bytes.buffer instanceof ArrayBuffer ? (bytes as Uint8Array<ArrayBuffer>) : bytes.slice();
}

/** The bridge to the native host through WebKit's script message handler with reply. */
export function createWebKitHost(target: Window = window): Host | null {
  const ipc = target.webkit?.messageHandlers?.ipc;
  if (!ipc) return null;
  const channels = new ChannelRegistry();
  target.__hushwaveChannel = (id, message) => {
    channels.deliver(id, message);
  };
  // The stream is asked for at once: the host keeps what the channel sends until it is read.
  const byteChannel = <T>(onmessage?: (message: T) => void): Channel<T> => {
    const abort = new AbortController();
    const channel = channels.create(onmessage, () => abort.abort());
    const deliver = (frames: ArrayBuffer) => channels.deliver(channel.id, frames);
    readChannelBytes(target.fetch.bind(target), channel.id, deliver, abort.signal).catch(
      (error) => {
        if (!abort.signal.aborted)
          console.error(`[host] byte stream of channel ${channel.id} failed:`, error);
      },
    );
    return channel;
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
    createChannel: <T>(onmessage?: (message: T) => void, options?: ChannelOptions) =>
      options?.bytes ? byteChannel(onmessage) : channels.create(onmessage),
    listen: (event, handler) => events.listen(event, handler),
    postBytes(route: string, body: ArrayBufferView | ArrayBuffer): Promise<ArrayBuffer> {
      const answer = async (response: Response) => {
        if (!response.ok) throw new Error(await response.text());
        return response.arrayBuffer();
      };
      const get = async (path: string) => answer(await target.fetch(HOST_ROUTES + path));
      const post = async (path: string, bytes: Uint8Array<ArrayBuffer>) => {
        const response = await target.fetch(HOST_ROUTES + askingForParts(path), {
          method: "POST",
          body: bytes,
        });
        if (response.ok && response.headers.get("Content-Type") === ANSWER_PARTS_TYPE)
          return fetchAnswerParts(get, (await response.json()) as AnswerNote);
        return answer(response);
      };
      return postInParts(post, route, sendable(body));
    },
  };
}
