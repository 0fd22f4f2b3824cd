import type { CoverJob, CoverResult } from "./upload/headless-cover";

declare global {
  interface Window {
    __hushwaveCover?: { render(job: CoverJob): Promise<CoverResult> };
  }
}

// Start-up order matters: modules define their storage items at load, so storage comes first.
async function start(): Promise<void> {
  const shared = await import("./init-shared/desktop-shared");
  await shared.initDesktopShared();
  const [{ player }, { mountApp }, messaging] = await Promise.all([
    import("./player"),
    import("./app/mount"),
    import("./init-shared/message-controller"),
  ]);
  messaging.initDesktopMessaging(player);
  const root = document.getElementById("app");
  if (!root) throw new Error('Page element "app" is missing.');
  mountApp(root, player);
  // The headless `hushwave cover` command drives the window's own render through this entry.
  window.__hushwaveCover = {
    render: async (job) => (await import("./upload/headless-cover")).renderCoverFile(job),
  };
  if (navigator.webdriver) (await import("./automation")).installAutomationHooks();
}

start().catch((error: unknown) => {
  console.error("[app] start-up failed:", error);
});
