import { getHost } from "./index";
import type { Host } from "./types";

/**
 * How this installation gets its updates: "off" without an update endpoint, "package-manager"
 * when the installed program is not the user's to replace, "self" through the updater plug-in.
 */
export type UpdateMode = "off" | "package-manager" | "self";

export interface UpdateInfo {
  version: string;
  notes: string | null;
}

/** Progress of a download, in the order the host sends it. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface Updater {
  mode(): Promise<UpdateMode>;
  /** The offered update, or null when this version is current. */
  check(): Promise<UpdateInfo | null>;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  relaunch(): Promise<void>;
}

interface CheckReply {
  version: string;
  body?: string | null;
}

/** The host's updater and process plug-ins. */
export function hostUpdater(host: Host = getHost()): Updater {
  return {
    async mode() {
      return (await host.invoke<{ mode: UpdateMode }>("get_update_support")).mode;
    },
    async check() {
      const offered = await host.invoke<CheckReply | null>("plugin:updater|check");
      return offered ? { version: offered.version, notes: offered.body ?? null } : null;
    },
    async downloadAndInstall(onEvent) {
      const channel = host.createChannel<DownloadEvent>(onEvent);
      try {
        await host.invoke("plugin:updater|download_and_install", { onEvent: channel });
      } finally {
        channel.close();
      }
    },
    async relaunch() {
      await host.invoke("plugin:process|restart");
    },
  };
}
