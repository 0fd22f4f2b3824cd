// Settings → About alone in the page, on a fake updater the test steers.
import { render } from "preact";
import { createUpdates } from "../../src/app/controllers/updates";
import { AppContext, type AppServices } from "../../src/app/views/context";
import { AboutView } from "../../src/app/views/overlays/AboutView";
import type { DownloadEvent, UpdateInfo, UpdateMode } from "../../src/host/updater";
import "../../src/app/styles/fonts";
import "../../src/app/styles/app.css";

export interface AboutFixture {
  /** Answers of the next checks, in order; a string makes that check fail with it. */
  offers: (UpdateInfo | null | string)[];
  relaunched: boolean;
  /** Sends a download event to the view while the download is held open. */
  emit(event: DownloadEvent): void;
  /** Ends the held download: with an error text, or successfully. */
  finishDownload(error?: string): void;
}

declare global {
  interface Window {
    about: AboutFixture;
  }
}

export async function mountAboutFixture(root: HTMLElement, mode: UpdateMode): Promise<void> {
  let onEvent: ((event: DownloadEvent) => void) | null = null;
  let endDownload: ((error?: string) => void) | null = null;
  const fixture: AboutFixture = {
    offers: [],
    relaunched: false,
    emit: (event) => onEvent?.(event),
    finishDownload: (error) => endDownload?.(error),
  };
  window.about = fixture;
  const updates = createUpdates({
    mode: async () => mode,
    async check() {
      const next = fixture.offers.shift() ?? null;
      if (typeof next === "string") throw new Error(next);
      return next;
    },
    downloadAndInstall(listener) {
      onEvent = listener;
      return new Promise<void>((resolve, reject) => {
        endDownload = (error) => (error ? reject(new Error(error)) : resolve());
      });
    },
    async relaunch() {
      fixture.relaunched = true;
    },
  });
  const services = {
    updates,
    openExternal() {},
    appVersion: async () => "0.5.0",
  } as unknown as AppServices;
  await updates.open();
  render(
    <AppContext.Provider value={services}>
      <AboutView />
    </AppContext.Provider>,
    root,
  );
}
