import { beforeEach, describe, expect, it } from "vitest";
import {
  DEFAULT_SHORTCUTS,
  eventToKey,
  formatKeyForDisplay,
  type KeyEventLike,
  loadShortcuts,
  matchesShortcut,
  rebind,
  saveShortcuts,
} from "../../src/shortcuts";
import { createStorage, initStorage, MemoryStore, resetStorageForTests } from "../../src/storage";

const press = (code: string, mods: Partial<KeyEventLike> = {}): KeyEventLike => ({
  code,
  key: code.replace(/^Key/, "").toLowerCase(),
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("eventToKey", () => {
  it.each([
    [press("KeyM"), "KeyM"],
    [press("KeyM", { metaKey: true }), "Ctrl+KeyM"],
    [press("KeyK", { ctrlKey: true, shiftKey: true, altKey: true }), "Ctrl+Alt+Shift+KeyK"],
    [press("Digit1", { altKey: true }), "Alt+Digit1"],
    [press("ShiftLeft", { key: "Shift", shiftKey: true }), ""],
    [press("ControlRight", { key: "Control", ctrlKey: true }), ""],
    [press("MetaLeft", { key: "Meta", metaKey: true }), ""],
    [press("AltLeft", { key: "Alt", altKey: true }), ""],
  ])("%o → %s", (event, key) => {
    expect(eventToKey(event)).toBe(key);
  });
});

describe("matchesShortcut", () => {
  it.each([
    ["ArrowUp", press("ArrowUp"), true],
    ["ArrowUp", press("ArrowUp", { shiftKey: true }), false],
    ["Shift+ArrowUp", press("ArrowUp"), false],
    ["Shift+ArrowUp", press("ArrowUp", { shiftKey: true }), true],
    ["Ctrl+KeyM", press("KeyM", { ctrlKey: true }), true],
    ["Ctrl+KeyM", press("KeyM", { metaKey: true }), true],
    ["Ctrl+KeyM", press("KeyM"), false],
    ["KeyM", press("KeyN"), false],
    ["Alt+Space", press("Space", { altKey: true }), true],
  ])("%s with %o → %s", (key, event, expected) => {
    expect(matchesShortcut(event, key)).toBe(expected);
  });

  it("a binding made from Command is triggered by Control too", () => {
    const key = eventToKey(press("KeyM", { metaKey: true }));
    expect(matchesShortcut(press("KeyM", { ctrlKey: true }), key)).toBe(true);
  });
});

describe("formatKeyForDisplay", () => {
  it.each([
    ["ArrowRight", "→"],
    ["ArrowLeft", "←"],
    ["Shift+ArrowUp", "Shift + ↑"],
    ["ArrowDown", "↓"],
    ["Space", "Space"],
    ["KeyM", "M"],
    ["Ctrl+Alt+Digit7", "Ctrl + Alt + 7"],
    ["Ctrl+Slash", "Ctrl + Slash"],
    ["Keyboard", "Keyboard"],
  ])("%s → %s", (key, shown) => {
    expect(formatKeyForDisplay(key)).toBe(shown);
  });
});

describe("stored bindings", () => {
  beforeEach(() => {
    resetStorageForTests();
    initStorage(createStorage(new MemoryStore()));
  });

  it("reads the defaults until a list is saved, then the saved list with its duplicates", async () => {
    expect(await loadShortcuts()).toEqual(DEFAULT_SHORTCUTS);
    const changed = rebind(await loadShortcuts(), "toggle-mute", "ArrowRight");
    await saveShortcuts(changed);
    const loaded = await loadShortcuts();
    expect(loaded.find((b) => b.action === "toggle-mute")?.key).toBe("ArrowRight");
    expect(loaded.find((b) => b.action === "next-station")?.key).toBe("ArrowRight");
  });
});
