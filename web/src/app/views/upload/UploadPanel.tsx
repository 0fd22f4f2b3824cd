import { useRef, useState } from "preact/hooks";
import { fileInfoLine } from "../../../upload/file-info";
import { ACCEPT_ATTRIBUTE } from "../../../upload/file-limits";
import { progressText, TEXT } from "../../../upload/texts";
import type { UploadController } from "../../controllers/upload";
import { CloseIcon, PauseIcon, PlayIcon } from "../icons";
import { QuickPresets } from "./QuickPresets";

function DropZone({ upload }: { upload: UploadController }) {
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  const take = (files: FileList | null | undefined) => {
    const chosen = files?.[0];
    if (chosen) void upload.loadFile(chosen);
  };
  return (
    <section
      class={over ? "card upload-drop over" : "card upload-drop"}
      aria-label={TEXT.dropZone}
      onDragOver={(event) => {
        event.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(event) => {
        event.preventDefault();
        setOver(false);
        take(event.dataTransfer?.files);
      }}
    >
      {upload.decoding.value ? (
        <p class="upload-drop-title" aria-live="polite">
          {TEXT.decoding}
        </p>
      ) : (
        <>
          <p class="upload-drop-title">{TEXT.dropZone}</p>
          <p class="muted-text upload-drop-hint">{TEXT.dropHint}</p>
          <button type="button" class="button primary small" onClick={() => input.current?.click()}>
            {TEXT.chooseFile}
          </button>
        </>
      )}
      <input
        ref={input}
        type="file"
        accept={ACCEPT_ATTRIBUTE}
        class="upload-file-input"
        data-testid="upload-file-input"
        onChange={(event) => {
          const target = event.currentTarget;
          take(target.files);
          target.value = "";
        }}
      />
    </section>
  );
}

function FileCard({ upload }: { upload: UploadController }) {
  const file = upload.file.value;
  const buffer = upload.buffer.value;
  if (!file || !buffer) return null;
  const playing = upload.originalPlaying.value;
  return (
    <div class="card upload-file">
      <button
        type="button"
        class="icon-button upload-original"
        aria-label={playing ? TEXT.pauseOriginal : TEXT.playOriginal}
        title={playing ? TEXT.pauseOriginal : TEXT.playOriginal}
        onClick={() => void upload.toggleOriginal()}
      >
        {playing ? <PauseIcon size={14} /> : <PlayIcon size={14} />}
      </button>
      <div class="upload-file-text">
        <div class="upload-file-name" title={file.name}>
          {file.name}
        </div>
        <div class="muted-text upload-file-info">
          {fileInfoLine(buffer.duration, file.size, buffer.numberOfChannels)}
        </div>
      </div>
      <button
        type="button"
        class="icon-button"
        aria-label={TEXT.removeFile}
        title={TEXT.removeFile}
        onClick={() => upload.removeFile()}
      >
        <CloseIcon size={14} />
      </button>
    </div>
  );
}

function Segmented<T extends string>(props: {
  label: string;
  value: T;
  options: readonly { id: T; text: string; hint?: string; title?: string }[];
  onChange(id: T): void;
}) {
  return (
    <fieldset class="segmented" aria-label={props.label}>
      {props.options.map((option) => (
        <button
          type="button"
          key={option.id}
          class={option.id === props.value ? "segment active" : "segment"}
          aria-pressed={option.id === props.value}
          title={option.title}
          onClick={() => props.onChange(option.id)}
        >
          {option.text}
          {option.hint ? " " : null}
          {option.hint ? <span class="segment-hint">{option.hint}</span> : null}
        </button>
      ))}
    </fieldset>
  );
}

function statusText(upload: UploadController): string {
  const cover = upload.mode.value === "cover";
  const progress = upload.progress.value;
  if (upload.rendering.value) {
    if (progress) return progressText(progress.phase, progress.progress);
    return cover ? TEXT.buildingCover : TEXT.rendering;
  }
  if (upload.stale.value) return TEXT.updating;
  if (upload.current.value) return TEXT.ready;
  if (cover) return TEXT.pressPlayCover;
  return upload.effectsActive.value ? TEXT.pressPlay : TEXT.enableEffects;
}

function PreviewCard({ upload }: { upload: UploadController }) {
  const cover = upload.mode.value === "cover";
  const playing = upload.previewPlaying.value;
  const busy = upload.rendering.value || upload.exporting.value;
  return (
    <div class="card upload-preview">
      <div class="upload-preview-head">
        <span class="section-title">{cover ? TEXT.previewCover : TEXT.previewEffects}</span>
        <span class="muted-text upload-status" aria-live="polite" data-testid="upload-status">
          {statusText(upload)}
        </span>
      </div>
      <div class="upload-preview-actions">
        <button
          type="button"
          class="button primary small"
          disabled={!upload.renderable.value || (busy && !playing)}
          onClick={() => void upload.togglePreview()}
        >
          {playing ? <PauseIcon size={12} /> : <PlayIcon size={12} />}
          {playing ? TEXT.pausePreview : TEXT.playPreview}
        </button>
        {upload.stale.value && !upload.rendering.value ? (
          <button
            type="button"
            class="button ghost small"
            onClick={() => void upload.getRender(true)}
          >
            {TEXT.reRender}
          </button>
        ) : null}
      </div>
    </div>
  );
}

function ExportCard({ upload }: { upload: UploadController }) {
  const format = upload.exportFormat.value;
  const progress = upload.progress.value;
  const busy = upload.rendering.value || upload.exporting.value;
  return (
    <div class="card upload-export">
      <Segmented
        label="Export format"
        value={format}
        options={[
          { id: "mp3", text: "MP3" },
          { id: "wav", text: "WAV" },
        ]}
        onChange={upload.setExportFormat}
      />
      <button
        type="button"
        class="button primary"
        disabled={busy || !upload.renderable.value}
        onClick={() => void upload.exportFile()}
      >
        {format === "mp3" ? TEXT.exportMp3 : TEXT.exportWav}
      </button>
      {progress && busy ? (
        <div class="upload-progress" data-testid="upload-progress">
          <span class="muted-text">{progressText(progress.phase, progress.progress)}</span>
          <div class="upload-bar">
            <div
              class="upload-bar-fill"
              style={{ width: `${Math.round(progress.progress * 100)}%` }}
            />
          </div>
        </div>
      ) : null}
      {upload.savedTo.value ? (
        <p class="muted-text upload-saved" data-testid="upload-saved">
          Saved to {upload.savedTo.value}
        </p>
      ) : null}
    </div>
  );
}

/** The Upload tab: the file, the mode, the preview and the export. */
export function UploadPanel({ upload }: { upload: UploadController }) {
  const loaded = upload.file.value !== null && upload.buffer.value !== null;
  const cover = upload.mode.value === "cover";
  return (
    <div class="scroll upload-panel">
      {loaded ? <FileCard upload={upload} /> : <DropZone upload={upload} />}
      {upload.error.value ? (
        <p class="upload-error" role="alert">
          {upload.error.value}
        </p>
      ) : null}
      {loaded ? (
        <>
          <Segmented
            label="Mode"
            value={upload.mode.value}
            options={[
              { id: "quick-fx", text: TEXT.quickFx },
              { id: "cover", text: TEXT.cover },
            ]}
            onChange={upload.setMode}
          />
          {cover ? (
            <div class="upload-style">
              <span class="section-title">{TEXT.style}</span>
              <Segmented
                label={TEXT.style}
                value={upload.coverStyle.value}
                options={[
                  {
                    id: "classic",
                    text: TEXT.classic,
                    hint: TEXT.classicHint,
                    title: TEXT.classicTitle,
                  },
                  {
                    id: "time-stretch",
                    text: TEXT.timeStretch,
                    hint: TEXT.timeStretchHint,
                    title: TEXT.timeStretchTitle,
                  },
                ]}
                onChange={upload.setCoverStyle}
              />
            </div>
          ) : (
            <QuickPresets upload={upload} />
          )}
          <PreviewCard upload={upload} />
          <ExportCard upload={upload} />
        </>
      ) : null}
    </div>
  );
}
