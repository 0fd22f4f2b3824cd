import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { HostSession } from "./webdriver";

/**
 * Page helpers that act as a user would: controls are found by their accessible name (the
 * aria-label, else the visible text), as the labels are what the user sees and hears.
 */
const FIND = `
  const byName = (name, root = document) => [...root.querySelectorAll('button, [role="switch"], input, select, a')]
    .filter((el) => el.offsetParent !== null && !el.disabled)
    .find((el) => (el.getAttribute('aria-label') ?? el.textContent.replace(/\\s+/g, ' ').trim()) === name);
`;

/** Clicks the enabled, visible control with that accessible name; fails when there is none. */
export async function click(host: HostSession, name: string): Promise<void> {
  await host.waitFor<boolean>(
    `${FIND} const el = byName(${JSON.stringify(name)}); if (!el) return false; el.click(); return true;`,
    10_000,
  );
}

/** Clicks the control whose accessible name starts with `prefix` (cards whose name runs on). */
export async function clickStartingWith(host: HostSession, prefix: string): Promise<void> {
  await host.waitFor<boolean>(
    `const el = [...document.querySelectorAll('button')].filter((b) => b.offsetParent !== null && !b.disabled)
       .find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()).startsWith(${JSON.stringify(prefix)}));
     if (!el) return false; el.click(); return true;`,
    10_000,
  );
}

/** Types a value into an input found by accessible name or placeholder (one input event). */
export async function fill(host: HostSession, name: string, value: string): Promise<void> {
  await host.waitFor<boolean>(
    `const el = [...document.querySelectorAll('input')].find((i) => i.getAttribute('aria-label') === ${JSON.stringify(name)} || i.placeholder === ${JSON.stringify(name)});
     if (!el) return false;
     el.focus();
     const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     setter.call(el, ${JSON.stringify(value)});
     el.dispatchEvent(new Event('input', { bubbles: true }));
     return true;`,
    10_000,
  );
}

/** Waits until the page shows the text somewhere in the window. */
export async function seeText(host: HostSession, text: string, timeoutMs = 15_000): Promise<void> {
  await host.waitFor<boolean>(
    `return document.getElementById('app').innerText.includes(${JSON.stringify(text)});`,
    timeoutMs,
  );
}

/** Picks the option showing `text` in the select with that accessible name (one change event). */
export async function choose(host: HostSession, name: string, text: string): Promise<void> {
  await host.waitFor<boolean>(
    `const el = [...document.querySelectorAll('select')].find((s) => s.getAttribute('aria-label') === ${JSON.stringify(name)} && !s.disabled);
     const option = el && [...el.options].find((o) => o.textContent.trim() === ${JSON.stringify(text)});
     if (!option) return false;
     el.value = option.value;
     el.dispatchEvent(new Event('change', { bubbles: true }));
     return true;`,
    10_000,
  );
}

/** Moves the range input with that accessible name to `value` (one input event). */
export async function slide(host: HostSession, name: string, value: string): Promise<void> {
  await host.run(
    `const slider = document.querySelector('input[aria-label=' + JSON.stringify(args[0]) + ']');
     slider.value = args[1];
     slider.dispatchEvent(new Event('input', { bubbles: true }));`,
    name,
    value,
  );
}

const SCREENSHOTS = resolve(import.meta.dirname, "../../build/screenshots");

/** Saves the window as build/screenshots/NAME.png once it has painted and settled. */
export async function screenshot(host: HostSession, name: string): Promise<void> {
  mkdirSync(SCREENSHOTS, { recursive: true });
  // Two frames painted after the last change, then let transitions settle.
  await host.run(
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));",
  );
  await new Promise((r) => setTimeout(r, 400));
  writeFileSync(join(SCREENSHOTS, `${name}.png`), await host.screenshotPng());
}
