import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Driver, type HostSession } from "./harness/webdriver";

/** Presses the pointer at (x, y) on the element matched by `selector`, then moves it by (dx, 0). */
const pressAndMove = (selector: string, dx: number, buttons: number) => `
  const el = document.querySelector(${JSON.stringify(selector)});
  const at = { screenX: 200, screenY: 20, clientX: 200, clientY: 20, bubbles: true };
  el.dispatchEvent(new PointerEvent('pointerdown', { ...at, button: 0, buttons: 1 }));
  window.dispatchEvent(new PointerEvent('pointermove', { ...at, screenX: 200 + ${dx}, buttons: ${buttons} }));
  window.dispatchEvent(new PointerEvent('pointerup', { ...at, button: 0, buttons: 0 }));
  return true;`;

describe("the header as the panel's drag region", () => {
  let driver: Driver;
  let host: HostSession;

  beforeAll(async () => {
    driver = await Driver.start({ dataHome: mkdtempSync(join(tmpdir(), "hushwave-e2e-drag-")) });
    host = await driver.launch();
    await host.waitFor("return document.querySelector('header.header');");
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
  });

  it("a click on the header or a press on its buttons keeps the panel attached", async () => {
    await host.run(pressAndMove("header.header", 0, 0));
    await host.run(pressAndMove("header.header button", 30, 1));
    expect(await host.invoke<boolean>("is_window_detached")).toBe(false);
  });

  it("dragging the header detaches the panel, and the host can attach it again", async () => {
    await host.run(pressAndMove("header.header", 30, 1));
    await host.waitFor(
      "return window.webkit.messageHandlers.ipc.postMessage({ cmd: 'is_window_detached', args: {} }).then(JSON.parse);",
    );
    await host.invoke("attach_window");
    expect(await host.invoke<boolean>("is_window_detached")).toBe(false);
  });
});
