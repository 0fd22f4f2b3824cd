import { beforeEach, describe, expect, it } from "vitest";
import { createThemeStore } from "../../src/app/controllers/theme-store";
import { isThemeId, THEMES, themeStyleSheet, themeTokens } from "../../src/app/model/themes";
import { colorWithAlpha } from "../../src/app/visualizer/color";
import {
  createStorage,
  defineItem,
  initStorage,
  MemoryStore,
  resetStorageForTests,
} from "../../src/storage";

describe("theme store", () => {
  let store: MemoryStore;
  let attribute: string | null;
  const root = { setAttribute: (_: string, value: string) => (attribute = value) };
  const item = () => defineItem<string>("sync:hushwave-theme", { fallback: "sakura" });

  beforeEach(() => {
    resetStorageForTests();
    store = new MemoryStore();
    initStorage(createStorage(store));
    attribute = null;
  });

  it.each([
    [null, "sakura"],
    ['"nope"', "sakura"],
    ["42", "sakura"],
    ["not json", "sakura"],
    ['"forest-dark"', "forest-dark"],
  ])("stored %s applies %s", async (stored, applied) => {
    if (stored !== null) store.setItem("hushwave:hushwave-theme", stored);
    const themes = createThemeStore(item(), root);
    await themes.init();
    expect(themes.current.value).toBe(applied);
    expect(attribute).toBe(applied);
  });

  it("stores a choice and follows later valid stored ids only", async () => {
    const themes = createThemeStore(item(), root);
    await themes.init();
    await themes.set("lavender");
    expect(store.getItem("hushwave:hushwave-theme")).toBe('"lavender"');
    await item().setValue("azure-dark");
    expect(attribute).toBe("azure-dark");
    await item().setValue("bogus");
    expect(themes.current.value).toBe("azure-dark");
  });
});

describe("theme tokens", () => {
  it("has the eight themes, four light and four dark, in grid order", () => {
    expect(THEMES.map((t) => t.id)).toEqual([
      "azure",
      "azure-dark",
      "sakura",
      "sakura-dark",
      "forest",
      "forest-dark",
      "lavender",
      "lavender-dark",
    ]);
    expect(THEMES.filter((t) => t.kind === "dark").every((t) => t.id.endsWith("-dark"))).toBe(true);
    expect(isThemeId("sakura")).toBe(true);
    expect(isThemeId("Sakura")).toBe(false);
  });

  it.each([
    ["sakura", "--accent-soft", "#b848601a"],
    ["sakura", "--border", "#3d223312"],
    ["lavender", "--border", "#2a20400f"],
    ["lavender", "--border-soft", "#2a204008"],
    ["lavender", "--groove-opacity", "0.03"],
    ["forest", "--card-shadow", "0 2px 12px #1a24180f"],
    ["azure-dark", "--border", "#64aaff1a"],
    ["azure-dark", "--slider-track", "#64aaff1f"],
    ["lavender-dark", "--slider-track", "#b060ff1f"],
    ["sakura-dark", "--border-emphasis", "#ff3d8e73"],
    ["forest-dark", "--error-soft", "#ff505026"],
    ["forest-dark", "--card-shadow", "0 2px 12px #0006"],
  ] as const)("%s %s = %s", (theme, token, value) => {
    expect(themeTokens(theme)[token]).toBe(value);
  });

  it("writes one rule per theme with its base colours", () => {
    const sheet = themeStyleSheet();
    expect(sheet).toContain(':root[data-theme="forest-dark"] {');
    expect(sheet).toMatch(/data-theme="azure"\] \{[^}]*--accent: #2a5fa8;/);
  });
});

describe("colour with alpha", () => {
  it.each([
    ["#b84860", 0.5, "rgba(184, 72, 96, 0.5)"],
    ["#FF3D8E", 0, "rgba(255, 61, 142, 0)"],
    ["rgba(10, 20, 30, 0.9)", 0.25, "rgba(10, 20, 30, 0.25)"],
    ["rgb(10, 20, 30)", 0.4, "rgba(10, 20, 30, 0.4)"],
    ["  #00e050 ", 1, "rgba(0, 224, 80, 1)"],
    ["#abc", 0.5, "#abc"],
    ["transparent", 0.5, "transparent"],
  ])("%s with %f → %s", (color, a, expected) => {
    expect(colorWithAlpha(color, a)).toBe(expected);
  });
});
