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
  // An automated session (the end-to-end suite) reaches the controllers through this handle.
  if (navigator.webdriver) {
    Object.assign(window, {
      hushwave: { player, dispatchMessage: messaging.dispatchMessage },
    });
  }
  mountApp(root, player);
}

start().catch((error: unknown) => {
  console.error("[app] start-up failed:", error);
});
