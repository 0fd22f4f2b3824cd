import { batch, signal } from "@preact/signals";
import type { DownloadEvent, UpdateInfo, UpdateMode, Updater } from "../../host/updater";

export type CheckState = "idle" | "current" | "error";

const FALLBACK_ERROR = "Unable to complete the update right now.";

function messageOf(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return text || FALLBACK_ERROR;
}

/** The line under the update row while installing. */
export function progressText(downloaded: number, total: number | null): string {
  if (total && total > 0 && downloaded > 0) {
    return `Downloading update... ${Math.min(100, Math.round((downloaded / total) * 100))}%`;
  }
  if (downloaded > 0) return `Downloading update... ${Math.round(downloaded / 1024)} KB`;
  return "Downloading update...";
}

/** Settings → About's update state: check, install with progress, relaunch. */
export function createUpdates(updater: Updater) {
  const mode = signal<UpdateMode | null>(null);
  const available = signal<UpdateInfo | null>(null);
  const checkState = signal<CheckState>("idle");
  const checking = signal(false);
  const installing = signal(false);
  const error = signal<string | null>(null);
  const downloaded = signal(0);
  const total = signal<number | null>(null);

  function clearProgress(): void {
    downloaded.value = 0;
    total.value = null;
  }

  async function check(userInitiated: boolean): Promise<void> {
    if (mode.value !== "self") return;
    batch(() => {
      checking.value = true;
      clearProgress();
      if (userInitiated) {
        error.value = null;
        checkState.value = "idle";
      }
    });
    try {
      const found = await updater.check();
      if (found) {
        console.info(`[updater] update available: ${found.version}`);
        batch(() => {
          available.value = found;
          checkState.value = "idle";
        });
      } else {
        batch(() => {
          available.value = null;
          checkState.value = "current";
        });
      }
    } catch (failure) {
      if (userInitiated) {
        batch(() => {
          checkState.value = "error";
          error.value = messageOf(failure);
        });
      } else {
        console.warn("[updater] check failed:", failure);
      }
    } finally {
      checking.value = false;
    }
  }

  function onDownload(event: DownloadEvent): void {
    if (event.event === "Started") {
      batch(() => {
        total.value = event.data.contentLength ?? null;
        downloaded.value = 0;
      });
    } else if (event.event === "Progress") {
      downloaded.value += event.data.chunkLength;
    } else if (total.value === null) {
      total.value = downloaded.value;
    }
  }

  async function install(): Promise<void> {
    batch(() => {
      installing.value = true;
      error.value = null;
      clearProgress();
    });
    try {
      // The offer may have changed since it was shown.
      const offered = await updater.check();
      if (!offered) {
        batch(() => {
          available.value = null;
          checkState.value = "current";
        });
        return;
      }
      await updater.downloadAndInstall(onDownload);
      await updater.relaunch();
    } catch (failure) {
      batch(() => {
        checkState.value = "error";
        error.value = messageOf(failure);
        available.value = null;
      });
    } finally {
      installing.value = false;
    }
  }

  return {
    mode,
    available,
    checkState,
    checking,
    installing,
    error,
    downloaded,
    total,
    /** Learns how updates come, then checks silently when the updater is ours. */
    async open(): Promise<void> {
      mode.value = await updater.mode();
      await check(false);
    },
    check: () => check(true),
    install,
  };
}

export type Updates = ReturnType<typeof createUpdates>;
