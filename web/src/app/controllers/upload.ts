import { batch, computed, signal } from "@preact/signals";
import { allOff, EFFECT_KEYS, type EffectSettings } from "../../constants/effect-settings";
import { logFailure } from "../../log/log-failure";
import type { DraftMeta } from "../../upload/draft";
import { exportFileName } from "../../upload/export-name";
import { FILE_TOO_LARGE, fitsUploadLimit } from "../../upload/file-limits";
import { RenderCache } from "../../upload/render-cache";
import { renderKey } from "../../upload/render-key";
import { TEXT } from "../../upload/texts";
import type {
  CoverStyle,
  ExportFormat,
  ProgressListener,
  RenderProgress,
  UploadMode,
} from "../../upload/upload-types";

/** A render and the key it was made for. */
export interface CurrentRender {
  key: string;
  buffer: AudioBuffer;
}

/** Plays a buffer from an offset; `stop` answers how far it got. */
export interface PreviewOutput {
  play(buffer: AudioBuffer, offset: number, onEnded: () => void): void;
  /** Seconds played since the last `play`. */
  stop(): number;
}

/** The unprocessed file on a media element. */
export interface OriginalOutput {
  load(file: Blob): void;
  play(): Promise<void>;
  pause(): void;
  release(): void;
  onEnded(listener: () => void): void;
}

export interface DraftStore {
  save(file: Blob, meta: DraftMeta): Promise<void>;
  saveMeta(meta: DraftMeta): Promise<void>;
  load(): Promise<{ meta: DraftMeta; file: File } | null>;
  remove(): Promise<void>;
}

export interface UploadDeps {
  settings(): EffectSettings;
  powerOn(): boolean;
  decode(bytes: ArrayBuffer): Promise<AudioBuffer>;
  render(request: {
    source: AudioBuffer;
    settings: EffectSettings;
    mode: UploadMode;
    style: CoverStyle;
    onProgress: ProgressListener;
  }): Promise<AudioBuffer>;
  encode(
    buffer: AudioBuffer,
    format: ExportFormat,
    onProgress: ProgressListener,
  ): Promise<Uint8Array>;
  /** The path the export went to, or null when the user cancelled. */
  save(fileName: string, bytes: Uint8Array): Promise<string | null>;
  draft: DraftStore;
  preview(): PreviewOutput;
  original: OriginalOutput;
  now?: () => number;
}

interface DecodedMemory {
  name: string;
  size: number;
  lastModified: number;
  buffer: AudioBuffer;
}

const sameFile = (memory: DecodedMemory | null, file: File): boolean =>
  memory !== null &&
  memory.name === file.name &&
  memory.size === file.size &&
  memory.lastModified === file.lastModified;

export const anyEffectActive = (settings: EffectSettings, powerOn: boolean): boolean =>
  powerOn && EFFECT_KEYS.some((key) => settings[key].enabled);

/** The Upload mode: one file, its renders, their preview and export, and the stored draft. */
export function createUploadController(deps: UploadDeps) {
  const now = deps.now ?? Date.now;
  const file = signal<File | null>(null);
  const buffer = signal<AudioBuffer | null>(null);
  const exportFormat = signal<ExportFormat>("mp3");
  const mode = signal<UploadMode>("quick-fx");
  const coverStyle = signal<CoverStyle>("classic");
  const current = signal<CurrentRender | null>(null);
  const decoding = signal(false);
  const rendering = signal(false);
  const exporting = signal(false);
  const originalPlaying = signal(false);
  const previewPlaying = signal(false);
  const progress = signal<RenderProgress | null>(null);
  const error = signal<string | null>(null);
  const savedTo = signal<string | null>(null);

  const cache = new RenderCache<AudioBuffer>();
  let memory: DecodedMemory | null = null;
  // A newer file makes whatever an older one still had running land nowhere.
  let generation = 0;
  let restored = false;

  const key = computed(() =>
    renderKey(mode.value, coverStyle.value, deps.settings(), deps.powerOn()),
  );
  const effectsActive = computed(() => anyEffectActive(deps.settings(), deps.powerOn()));
  const renderable = computed(
    () => buffer.value !== null && (mode.value === "cover" || effectsActive.value),
  );
  const stale = computed(() => current.value !== null && current.value.key !== key.value);
  const failureText = () => (mode.value === "cover" ? TEXT.coverFailed : TEXT.effectsFailed);

  deps.original.onEnded(() => {
    originalPlaying.value = false;
  });

  // Preview position, remembered across pauses.
  let previewOutput: PreviewOutput | null = null;
  let lastPlayed: AudioBuffer | null = null;
  let position = 0;
  let startedFrom = 0;

  function pausePreview(): void {
    if (!previewPlaying.value || !previewOutput) return;
    const elapsed = previewOutput.stop();
    position = Math.min(lastPlayed?.duration ?? 0, startedFrom + elapsed);
    previewPlaying.value = false;
  }

  function stopPreview(): void {
    pausePreview();
  }

  function pauseOriginal(): void {
    if (!originalPlaying.value) return;
    deps.original.pause();
    originalPlaying.value = false;
  }

  function describe(f: File): DraftMeta {
    return {
      name: f.name,
      type: f.type,
      lastModified: f.lastModified,
      exportFormat: exportFormat.value,
      mode: mode.value,
      coverStyle: coverStyle.value,
      size: f.size,
      updatedAt: now(),
    };
  }

  function storeChoices(): void {
    const f = file.value;
    if (!f) return;
    void deps.draft.saveMeta(describe(f)).catch(logFailure("[upload]", "saving the draft"));
  }

  function clearRenders(): void {
    stopPreview();
    current.value = null;
    cache.clear();
    lastPlayed = null;
    position = 0;
  }

  async function loadFile(next: File): Promise<void> {
    const mine = ++generation;
    batch(() => {
      error.value = null;
      savedTo.value = null;
      pauseOriginal();
      deps.original.release();
      clearRenders();
      memory = null;
    });
    if (!fitsUploadLimit(next.size)) {
      error.value = FILE_TOO_LARGE;
      return;
    }
    decoding.value = true;
    try {
      const decoded = await deps.decode(await next.arrayBuffer());
      if (mine !== generation) return;
      memory = {
        name: next.name,
        size: next.size,
        lastModified: next.lastModified,
        buffer: decoded,
      };
      batch(() => {
        file.value = next;
        buffer.value = decoded;
      });
      deps.original.load(next);
      void deps.draft.save(next, describe(next)).catch(logFailure("[upload]", "saving the draft"));
      autoUpdate();
    } catch (failure) {
      if (mine !== generation) return;
      logFailure("[upload]", "decoding the file")(failure);
      batch(() => {
        file.value = null;
        buffer.value = null;
        error.value = TEXT.decodeFailed;
      });
    } finally {
      if (mine === generation) decoding.value = false;
    }
  }

  /** The first opening brings back the stored draft. */
  async function open(): Promise<void> {
    if (restored) return;
    restored = true;
    let draft: Awaited<ReturnType<DraftStore["load"]>>;
    try {
      draft = await deps.draft.load();
    } catch (failure) {
      logFailure("[upload]", "reading the draft")(failure);
      error.value = TEXT.restoreDraftFailed;
      return;
    }
    if (!draft || file.value) return;
    const mine = ++generation;
    batch(() => {
      exportFormat.value = draft.meta.exportFormat === "wav" ? "wav" : "mp3";
      mode.value = draft.meta.mode === "cover" ? "cover" : "quick-fx";
      coverStyle.value = draft.meta.coverStyle === "time-stretch" ? "time-stretch" : "classic";
    });
    const restoredFile = draft.file;
    if (sameFile(memory, restoredFile) && memory) {
      const remembered = memory.buffer;
      batch(() => {
        file.value = restoredFile;
        buffer.value = remembered;
      });
      deps.original.load(restoredFile);
      autoUpdate();
      return;
    }
    decoding.value = true;
    try {
      const decoded = await deps.decode(await restoredFile.arrayBuffer());
      if (mine !== generation) return;
      memory = {
        name: restoredFile.name,
        size: restoredFile.size,
        lastModified: restoredFile.lastModified,
        buffer: decoded,
      };
      batch(() => {
        file.value = restoredFile;
        buffer.value = decoded;
      });
      deps.original.load(restoredFile);
      autoUpdate();
    } catch (failure) {
      if (mine !== generation) return;
      logFailure("[upload]", "restoring the file")(failure);
      error.value = TEXT.restoreFileFailed;
      void deps.draft.remove().catch(logFailure("[upload]", "deleting the draft"));
    } finally {
      if (mine === generation) decoding.value = false;
    }
  }

  function removeFile(): void {
    ++generation;
    batch(() => {
      pauseOriginal();
      deps.original.release();
      clearRenders();
      memory = null;
      file.value = null;
      buffer.value = null;
      error.value = null;
      progress.value = null;
      savedTo.value = null;
      decoding.value = false;
    });
    void deps.draft.remove().catch(logFailure("[upload]", "deleting the draft"));
  }

  function quickFxSettings(): EffectSettings {
    const settings = deps.settings();
    return deps.powerOn() ? settings : allOff(settings);
  }

  const showProgress: ProgressListener = (next) => {
    progress.value = next;
  };

  /** The render for the current key: reused when there is one, else made now. */
  async function getRender(force = false): Promise<AudioBuffer | null> {
    const source = buffer.value;
    if (rendering.value || !source || !renderable.value) return null;
    const wanted = key.value;
    if (!force) {
      if (current.value && current.value.key === wanted) return current.value.buffer;
      const cached = cache.get(wanted);
      if (cached) {
        current.value = { key: wanted, buffer: cached };
        return cached;
      }
    }
    const mine = generation;
    const failure = failureText();
    stopPreview();
    batch(() => {
      rendering.value = true;
      progress.value = null;
      error.value = null;
    });
    try {
      const result = await deps.render({
        source,
        settings: quickFxSettings(),
        mode: mode.value,
        style: coverStyle.value,
        onProgress: (next) => {
          if (mine === generation) showProgress(next);
        },
      });
      if (mine !== generation) return null;
      cache.set(wanted, result);
      // A key that moved on while rendering keeps the render cached but not current-and-fresh.
      current.value = { key: wanted, buffer: result };
      return result;
    } catch (failed) {
      logFailure("[upload]", "rendering")(failed);
      if (mine === generation) error.value = failure;
      return null;
    } finally {
      if (mine === generation) {
        batch(() => {
          rendering.value = false;
          progress.value = null;
        });
        queueMicrotask(autoUpdate);
      }
    }
  }

  /** Quick FX follows the settings: no active effect clears the render, a stale one is redone. */
  function autoUpdate(): void {
    if (mode.value !== "quick-fx" || !buffer.value || rendering.value || exporting.value) return;
    if (!effectsActive.value) {
      if (current.value) {
        stopPreview();
        current.value = null;
      }
      return;
    }
    if (!current.value || stale.value) void getRender();
  }

  function setMode(next: UploadMode): void {
    if (next === mode.value) return;
    batch(() => {
      pauseOriginal();
      mode.value = next;
      current.value = null;
    });
    storeChoices();
    // A preview still playing goes on; its render becomes current again when it is cached.
    const cached = cache.get(key.value);
    if (cached && previewPlaying.value) current.value = { key: key.value, buffer: cached };
    autoUpdate();
  }

  function setCoverStyle(next: CoverStyle): void {
    if (next === coverStyle.value) return;
    coverStyle.value = next;
    storeChoices();
  }

  function setExportFormat(next: ExportFormat): void {
    if (next === exportFormat.value) return;
    exportFormat.value = next;
    storeChoices();
  }

  async function toggleOriginal(): Promise<void> {
    if (originalPlaying.value) {
      pauseOriginal();
      return;
    }
    if (!file.value) return;
    pausePreview();
    originalPlaying.value = true;
    try {
      await deps.original.play();
    } catch (failure) {
      logFailure("[upload]", "playing the original")(failure);
      originalPlaying.value = false;
    }
  }

  async function togglePreview(): Promise<void> {
    if (previewPlaying.value) {
      pausePreview();
      return;
    }
    pauseOriginal();
    const rendered = await getRender();
    if (!rendered || previewPlaying.value) return;
    if (rendered !== lastPlayed || position >= rendered.duration) position = 0;
    previewOutput ??= deps.preview();
    lastPlayed = rendered;
    startedFrom = position;
    const output = previewOutput;
    previewPlaying.value = true;
    output.play(rendered, position, () => {
      if (!previewPlaying.value) return;
      position = 0;
      previewPlaying.value = false;
    });
  }

  async function exportFile(): Promise<void> {
    const f = file.value;
    if (!f || exporting.value || rendering.value) return;
    const failure = failureText();
    const format = exportFormat.value;
    const name = exportFileName(f.name, mode.value, format);
    batch(() => {
      error.value = null;
      savedTo.value = null;
    });
    let rendered = current.value && !stale.value ? current.value.buffer : cache.get(key.value);
    if (!rendered) {
      rendered = (await getRender()) ?? undefined;
      if (!rendered) return;
    }
    exporting.value = true;
    try {
      const body = await deps.encode(rendered, format, showProgress);
      const path = await deps.save(name, body);
      savedTo.value = path;
    } catch (failed) {
      logFailure("[upload]", "exporting")(failed);
      error.value = failure;
    } finally {
      batch(() => {
        exporting.value = false;
        progress.value = null;
      });
    }
  }

  return {
    file,
    buffer,
    exportFormat,
    mode,
    coverStyle,
    current,
    decoding,
    rendering,
    exporting,
    originalPlaying,
    previewPlaying,
    progress,
    error,
    savedTo,
    key,
    stale,
    renderable,
    effectsActive,
    open,
    loadFile,
    removeFile,
    getRender,
    autoUpdate,
    setMode,
    setCoverStyle,
    setExportFormat,
    toggleOriginal,
    togglePreview,
    exportFile,
    /** For tests: the keys held by the render cache. */
    cachedKeys: () => cache.keys(),
  };
}

export type UploadController = ReturnType<typeof createUploadController>;
