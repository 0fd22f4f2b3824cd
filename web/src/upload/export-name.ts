import type { ExportFormat, UploadMode } from "./upload-types";

/** The file's name without its extension, then "-cover" or "-lofi", then the format's extension. */
export function exportFileName(fileName: string, mode: UploadMode, format: ExportFormat): string {
  const dot = fileName.lastIndexOf(".");
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  return `${stem}${mode === "cover" ? "-cover" : "-lofi"}.${format}`;
}
