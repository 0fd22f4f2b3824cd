import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { TOKYO_42 } from "../generator/tokyo-rain-42";
import type { GenFixture } from "./gen-page";
import { type Harness, startHarness } from "./harness";

type Storage = typeof import("../../src/storage");
type GenState = typeof import("../../src/generator/gen-state");
type SavedSeeds = typeof import("../../src/generator/saved-seeds");
type GenPage = typeof import("./gen-page");

let h: Harness;
let page: Page;
beforeAll(async () => {
  h = await startHarness();
  page = h.page;
  await page.setViewportSize({ width: 350, height: 300 });
});
afterAll(async () => h?.close());

interface Setup {
  navigation?: Record<string, unknown>;
  /** Saved seeds as [template id, seed], oldest first. */
  saved?: [string, number][];
}

/** A fresh page whose stored generator state has seed 42 (Tokyo Rain, 75 BPM). */
async function open(setup: Setup = {}): Promise<void> {
  await page.goto(`${h.origin}/__blank`);
  await page.evaluate(async (setup) => {
    const storage = await window.load<Storage>("/src/storage/index.ts");
    storage.initStorage(storage.createStorage(new storage.MemoryStore()));
    const genState = await window.load<GenState>("/src/generator/gen-state.ts");
    const seeds = await window.load<SavedSeeds>("/src/generator/saved-seeds.ts");
    await genState.saveGenState(genState.defaultGenState(42));
    for (const [i, [templateId, seed]] of (setup.saved ?? []).entries()) {
      // Without a tempo, normalising gives the one the template resolves for the seed.
      const { bpm: _, ...state } = { ...genState.defaultGenState(seed), templateId };
      await seeds.saveSeed(genState.normalizeGenState(state), null, 1000 + i);
    }
    if (setup.navigation) {
      await storage
        .defineItem<unknown>("local:popupViewState", { fallback: null })
        .setValue(setup.navigation);
    }
    const fixture = await window.load<GenPage>("/tests/browser/gen-page.tsx");
    document.body.innerHTML = '<div id="app" style="height:300px"></div>';
    await fixture.mountGenFixture(document.getElementById("app") as HTMLElement);
  }, setup);
}

// The radio view asks for the player's state when the window opens there: not ours.
const sent = () =>
  page.evaluate(() =>
    window.gen.sent.filter((m) => m.type.endsWith("_GEN") || m.type.startsWith("SET_GEN")),
  );
/** A stored item read back through the app's storage. */
const stored = (name: string) =>
  page.evaluate(async (name) => {
    const storage = await window.load<Storage>("/src/storage/index.ts");
    return storage.defineItem<unknown>(`local:${name}`, { fallback: null }).getValue();
  }, name);
const refuse = (refusals: GenFixture["refuse"]) =>
  page.evaluate((r) => Object.assign(window.gen.refuse, r), refusals);
const storedNavigation = async () => (await stored("popupViewState")) as { genSubview?: string };
const button = (name: string) => page.getByRole("button", { name, exact: true });
const tab = (label: string) => page.locator(".gen-view .bottom-tabs button", { hasText: label });

describe("Gen mode", () => {
  it("sits between Capture and Upload and opens on Playing with the stored seed", async () => {
    await open();
    const pills = await page
      .locator(".mode-pills button")
      .evaluateAll((b) => b.map((x) => x.getAttribute("aria-label")));
    expect(pills).toEqual(["Radio", "Capture", "Gen", "Upload", "BG", "Focus"]);
    await button("Gen").click();
    const card = page.getByRole("region", { name: "Generator", exact: true });
    await expect.poll(() => card.textContent()).toContain("Tokyo Rain");
    const text = await card.textContent();
    expect(text).toContain("Seed 42");
    expect(text).toContain("75 BPM");
    expect(await sent()).toEqual([]);
  });

  it("switches tabs and stores the subview; a stored one opens again", async () => {
    await open({ navigation: { mode: "gen", genSubview: "saved" } });
    await expect.poll(() => page.locator(".gen-view").getAttribute("data-subview")).toBe("saved");
    await expect
      .poll(() => page.locator(".gen-view").textContent())
      .toContain("No saved seeds yet.");
    for (const [label, id] of [
      ["Effects", "effects"],
      ["Packs", "packs"],
      ["Playing", "now-playing"],
    ] as const) {
      await tab(label).click();
      await expect.poll(() => page.locator(".gen-view").getAttribute("data-subview")).toBe(id);
      await expect.poll(async () => (await storedNavigation())?.genSubview).toBe(id);
    }
  });

  it("plays the template's resolution of the seed and then offers Stop", async () => {
    await open({ navigation: { mode: "gen" } });
    await button("Play").click();
    await expect.poll(() => button("Stop").count()).toBe(1);
    const [play, ...rest] = await sent();
    expect(play).toEqual({
      type: "PLAY_GEN",
      genre: "chillhop",
      seed: 42,
      bpm: 75,
      options: TOKYO_42,
    });
    expect(rest.map((m) => m.type)).toEqual(["SET_GEN_MIXER", "SET_GEN_EFFECTS"]);
    await button("Stop").click();
    await expect.poll(async () => (await sent()).at(-1)).toEqual({ type: "STOP_GEN" });
    await expect.poll(() => button("Play").count()).toBe(1);
  });

  it("shows the controller's error text when a start is refused, and stays stopped", async () => {
    await open({ navigation: { mode: "gen" } });
    await refuse({ PLAY_GEN: "Audio output is busy" });
    await button("Play").click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Audio output is busy");
    expect(await button("Play").count()).toBe(1);
    expect((await sent()).map((m) => m.type)).toEqual(["PLAY_GEN"]);
  });

  it("lists saved seeds, plays one with its own template and deletes another", async () => {
    await open({
      navigation: { mode: "gen", genSubview: "saved" },
      saved: [
        ["midnight-study", 7],
        ["jazz-corner", 123],
      ],
    });
    const rows = page.locator(".gen-saved-list li");
    await expect.poll(() => rows.count()).toBe(2);
    expect(await rows.nth(0).textContent()).toContain("Jazz Corner 123");
    expect(await rows.nth(1).textContent()).toContain("Midnight Study 7");

    await page
      .getByRole("button", { name: /Midnight Study 7/ })
      .first()
      .click();
    await expect
      .poll(async () => (await sent())[0])
      .toMatchObject({
        type: "PLAY_GEN",
        genre: "lofi-hiphop",
        seed: 7,
        bpm: 75,
      });
    // Just played: it moves to the top.
    await expect.poll(() => rows.nth(0).textContent()).toContain("Midnight Study 7");

    await button("Delete Jazz Corner 123").click();
    await expect.poll(() => rows.count()).toBe(1);
  });

  it("edits the generator's own effects: sent only while it plays", async () => {
    await open({ navigation: { mode: "gen", genSubview: "effects" } });
    const genLowPass = async () =>
      ((await stored("genState")) as { effectSettings: { lowPass: { enabled: boolean } } })
        .effectSettings.lowPass;
    const before = (await genLowPass()).enabled as boolean;
    await page.getByRole("switch", { name: "Toggle Low-Pass", exact: true }).click();
    await expect.poll(async () => (await genLowPass()).enabled).toBe(!before);
    expect(await sent()).toEqual([]);

    await tab("Playing").click();
    await button("Play").click();
    await expect.poll(() => button("Stop").count()).toBe(1);
    await tab("Effects").click();
    await page.getByRole("switch", { name: "Toggle Low-Pass", exact: true }).click();
    await expect
      .poll(async () => (await sent()).at(-1))
      .toMatchObject({ type: "SET_GEN_EFFECTS", settings: { lowPass: { enabled: before } } });
  });
});
