import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  realpathSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { NotificationServer } from "./harness/notifications";
import { click, screenshot, seeText } from "./harness/ui";
import { Driver, HOST_BINARY, type HostSession } from "./harness/webdriver";

// The one version the host reports: the CMake project's.
const projectVersion = /project\(hushwave VERSION (\S+)/.exec(
  readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8"),
)?.[1];

describe("the desktop shell's plug-ins from the page", () => {
  let driver: Driver;
  let host: HostSession;
  let server: NotificationServer;
  const work = mkdtempSync(join(tmpdir(), "hushwave-e2e-shell-"));
  const configHome = join(work, "config");
  const entry = join(configHome, "autostart", "hushwave.desktop");

  beforeAll(async () => {
    server = await NotificationServer.start();
    driver = await Driver.start({
      dataHome: join(work, "data"),
      env: { XDG_CONFIG_HOME: configHome },
    });
    host = await driver.launch();
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
    await server?.stop();
  });

  it("About shows the version and says updates are off without an update endpoint", async () => {
    await click(host, "Settings");
    await click(host, "About");
    await seeText(host, `v${projectVersion} — Lo-Fi Radio & Audio Effects`);
    await seeText(host, "Updates are off in this build.");
    await screenshot(host, "settings-about");
  });

  it("sends a notification that reaches the desktop's notification server", async () => {
    expect(await host.run("return window.__hushwave.notifications.isPermissionGranted();")).toBe(
      true,
    );
    await host.run(
      "await window.__hushwave.notifications.sendNotification({ title: args[0], body: args[1] });",
      "Break ready",
      "Your focus session ended.",
    );
    const shown = await server.waitFor((n) => n.summary === "Break ready");
    expect(shown.app_name).toBe("Hushwave");
    expect(shown.body).toBe("Your focus session ended.");
  });

  it("without a notification server, permission is denied and sending says why", async () => {
    await server.stop();
    expect(await host.run("return window.__hushwave.notifications.isPermissionGranted();")).toBe(
      false,
    );
    await expect(
      host.run(
        "await window.__hushwave.notifications.sendNotification({ title: 'Focus started' });",
      ),
    ).rejects.toThrow("No notification service is running on this desktop");
  });

  it("launch at login writes, reads and removes the XDG autostart entry", async () => {
    const isEnabled = () =>
      host.run<boolean>("return window.__hushwave.autostart.isAutostartEnabled();");
    expect(await isEnabled()).toBe(false);
    await host.run("await window.__hushwave.autostart.enableAutostart();");
    expect(readFileSync(entry, "utf8")).toContain(`Exec=${realpathSync(HOST_BINARY)}\n`);
    expect(await isEnabled()).toBe(true);
    await host.run("await window.__hushwave.autostart.disableAutostart();");
    expect(existsSync(entry)).toBe(false);
    expect(await isEnabled()).toBe(false);

    // An entry the user switched off in place stays off.
    mkdirSync(join(configHome, "autostart"), { recursive: true });
    writeFileSync(
      entry,
      `[Desktop Entry]\nType=Application\nName=Hushwave\nExec=${HOST_BINARY}\nHidden=true\n`,
    );
    expect(await isEnabled()).toBe(false);
  });
});
