import { encodeMp3OnHost, saveExportOnHost, stretchOnHost } from "../../host/cover";
import { deleteDraft, loadDraft, saveDraft, saveDraftMeta } from "../../upload/draft";
import { encodeRender } from "../../upload/encode";
import { renderUpload } from "../../upload/render";
import type { MainWindow } from "./main-window";
import { createUploadController, type UploadController } from "./upload";
import {
  createOriginalOutput,
  createPreviewOutput,
  decodeWithTemporaryContext,
} from "./upload-outputs";

let shared: UploadController | null = null;

/** The one Upload controller: a preview goes on while the window shows another mode. */
export function uploadController(win: MainWindow): UploadController {
  shared ??= createUploadController({
    settings: () => win.effectSettings.value,
    powerOn: () => win.powerOn.value,
    decode: decodeWithTemporaryContext,
    render: (request) => renderUpload(request, { stretch: stretchOnHost }),
    encode: (buffer, format, onProgress) =>
      encodeRender(
        buffer,
        format,
        (samples, rate, channels, onFraction) =>
          encodeMp3OnHost(samples, rate, channels, (message) => {
            if (message.total > 0) onFraction(message.done / message.total);
          }),
        onProgress,
      ),
    save: saveExportOnHost,
    draft: { save: saveDraft, saveMeta: saveDraftMeta, load: loadDraft, remove: deleteDraft },
    preview: createPreviewOutput,
    original: createOriginalOutput(),
  });
  return shared;
}
