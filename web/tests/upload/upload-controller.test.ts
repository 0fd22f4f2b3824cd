import { signal } from "@preact/signals";
import { describe, expect, it, vi } from "vitest";
import {
  createUploadController,
  type DraftStore,
  type UploadDeps,
} from "../../src/app/controllers/upload";
import { defaultEffectSettings, type EffectSettings } from "../../src/constants/effect-settings";
import type { DraftMeta } from "../../src/upload/draft";
import { MAX_UPLOAD_BYTES } from "../../src/upload/file-limits";

/** Enough of an AudioBuffer for the controller, which only hands buffers on. */
const fakeBuffer = (duration = 20, channels = 2) =>
  ({ duration, numberOfChannels: channels, length: duration * 1000 }) as unknown as AudioBuffer;

function file(name = "song.final.flac", size = 1000): File {
  const f = new File([new Uint8Array(4)], name, { type: "audio/flac", lastModified: 42 });
  Object.defineProperty(f, "size", { value: size });
  return f;
}

function memoryDraft(): DraftStore & { stored: { meta: DraftMeta; file: File } | null } {
  const store = {
    stored: null as { meta: DraftMeta; file: File } | null,
    async save(blob: Blob, meta: DraftMeta) {
      store.stored = {
        meta,
        file: new File([blob], meta.name, { lastModified: meta.lastModified }),
      };
    },
    async saveMeta(meta: DraftMeta) {
      if (store.stored) store.stored = { ...store.stored, meta };
    },
    async load() {
      return store.stored;
    },
    async remove() {
      store.stored = null;
    },
  };
  return store;
}

function setup(overrides: Partial<UploadDeps> = {}) {
  const settings = signal<EffectSettings>(defaultEffectSettings());
  const power = signal(true);
  const draft = memoryDraft();
  const render = vi.fn(async () => fakeBuffer(24));
  const encode = vi.fn(async () => new Uint8Array([1, 2, 3]));
  const save = vi.fn(async (name: string) => `/music/${name}`);
  const decode = vi.fn(async () => fakeBuffer());
  const deps: UploadDeps = {
    settings: () => settings.value,
    powerOn: () => power.value,
    decode,
    render,
    encode,
    save,
    draft,
    preview: () => ({ play: () => {}, stop: () => 0 }),
    original: { load() {}, play: async () => {}, pause() {}, release() {}, onEnded() {} },
    now: () => 1000,
    ...overrides,
  };
  const upload = createUploadController(deps);
  return { upload, settings, power, draft, render, encode, save, decode, deps };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("loading a file", () => {
  it("accepts exactly 100 MiB and refuses one byte more with the size text", async () => {
    const { upload, decode } = setup();
    await upload.loadFile(file("big.wav", MAX_UPLOAD_BYTES + 1));
    expect(upload.error.value).toBe("File too large (max 100MB)");
    expect(decode).not.toHaveBeenCalled();
    await upload.loadFile(file("big.wav", MAX_UPLOAD_BYTES));
    expect(upload.error.value).toBeNull();
    expect(upload.file.value?.name).toBe("big.wav");
  });

  it("returns to the drop zone with the decoding text when decoding fails", async () => {
    const { upload, draft } = setup({ decode: async () => Promise.reject(new Error("bad")) });
    await upload.loadFile(file());
    expect(upload.error.value).toBe("Unable to decode audio file");
    expect(upload.file.value).toBeNull();
    expect(draft.stored).toBeNull();
  });

  it("stores the draft with its description, and again when a choice changes", async () => {
    const { upload, draft } = setup();
    await upload.loadFile(file());
    await settled();
    expect(draft.stored?.meta).toMatchObject({
      name: "song.final.flac",
      exportFormat: "mp3",
      mode: "quick-fx",
      coverStyle: "classic",
      size: 1000,
      lastModified: 42,
      updatedAt: 1000,
    });
    upload.setMode("cover");
    upload.setCoverStyle("time-stretch");
    upload.setExportFormat("wav");
    await settled();
    expect(draft.stored?.meta).toMatchObject({
      mode: "cover",
      coverStyle: "time-stretch",
      exportFormat: "wav",
    });
    upload.removeFile();
    await settled();
    expect(draft.stored).toBeNull();
  });
});

describe("restoring the draft", () => {
  it("brings back the file and the choices", async () => {
    const first = setup();
    await first.upload.loadFile(file());
    first.upload.setMode("cover");
    first.upload.setExportFormat("wav");
    await settled();
    const next = setup({ draft: first.draft });
    await next.upload.open();
    expect(next.upload.file.value?.name).toBe("song.final.flac");
    expect(next.upload.mode.value).toBe("cover");
    expect(next.upload.exportFormat.value).toBe("wav");
    expect(next.decode).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a draft that cannot be read", "load", "Unable to restore upload draft", true],
    ["a file that cannot be decoded", "decode", "Unable to restore audio file", false],
  ] as const)("reports %s", async (_, failing, text, kept) => {
    const first = setup();
    await first.upload.loadFile(file());
    await settled();
    const draft = first.draft;
    if (failing === "load") draft.load = async () => Promise.reject(new Error("gone"));
    const next = setup({
      draft,
      ...(failing === "decode" ? { decode: async () => Promise.reject(new Error("x")) } : {}),
    });
    await next.upload.open();
    await settled();
    expect(next.upload.error.value).toBe(text);
    expect(draft.stored !== null).toBe(kept);
  });
});

describe("renders", () => {
  it("exports twice without changes on one render, named after the file", async () => {
    const { upload, render, save, encode } = setup();
    await upload.loadFile(file());
    upload.setMode("cover");
    await upload.exportFile();
    await upload.exportFile();
    expect(render).toHaveBeenCalledTimes(1);
    expect(encode).toHaveBeenCalledTimes(2);
    expect(save).toHaveBeenLastCalledWith("song.final-cover.mp3", expect.any(Uint8Array));
    expect(upload.savedTo.value).toBe("/music/song.final-cover.mp3");
  });

  it("marks a Quick FX render stale when a setting moves, and renders again", async () => {
    const { upload, settings, render } = setup();
    settings.value = { ...defaultEffectSettings(), lowPass: { enabled: true, intensity: 40 } };
    await upload.loadFile(file());
    await vi.waitFor(() => expect(upload.current.value).not.toBeNull());
    expect(render).toHaveBeenCalledTimes(1);
    settings.value = { ...settings.value, lowPass: { enabled: true, intensity: 41 } };
    expect(upload.stale.value).toBe(true);
    upload.autoUpdate();
    await vi.waitFor(() => expect(upload.stale.value).toBe(false));
    expect(render).toHaveBeenCalledTimes(2);
  });

  it("clears the render when no effect is active, and reuses a cached one on return", async () => {
    const { upload, settings, power, render } = setup();
    settings.value = { ...defaultEffectSettings(), lowPass: { enabled: true, intensity: 40 } };
    await upload.loadFile(file());
    await vi.waitFor(() => expect(upload.current.value).not.toBeNull());
    power.value = false;
    upload.autoUpdate();
    expect(upload.current.value).toBeNull();
    expect(upload.renderable.value).toBe(false);
    power.value = true;
    upload.autoUpdate();
    expect(upload.current.value).not.toBeNull();
    expect(render).toHaveBeenCalledTimes(1);
  });

  it("gives the mode's failure text and keeps the file", async () => {
    const { upload } = setup({ render: async () => Promise.reject(new Error("worklet")) });
    await upload.loadFile(file());
    upload.setMode("cover");
    await upload.exportFile();
    expect(upload.error.value).toBe("Failed to build the lo-fi cover. Try again.");
    expect(upload.file.value).not.toBeNull();
  });

  it("hands Quick FX the settings switched off while the power is off", async () => {
    const { upload, settings, power, render } = setup();
    settings.value = { ...defaultEffectSettings(), lowPass: { enabled: true, intensity: 40 } };
    power.value = false;
    await upload.loadFile(file());
    upload.setMode("cover");
    await upload.getRender();
    const request = render.mock.calls[0] as unknown as [{ settings: EffectSettings }];
    expect(request[0].settings.lowPass.enabled).toBe(false);
  });
});
