import type { PackImportResult } from "./saved";

// A full list is not "already saved": say the import failed instead.

export function packImportNotice(result: PackImportResult, packName: string): string {
  if (result.imported.length > 0) return `Added ${result.imported.length} from ${packName}`;
  if (result.skipped.length > 0 && !result.limitReached) return `${packName} already saved`;
  return `Couldn't import ${packName}`;
}

export function presetImportNotice(result: PackImportResult, presetName: string): string {
  if (result.imported.length > 0) return `Saved ${presetName}`;
  if (result.limitReached) return `Couldn't import ${presetName}`;
  return `${presetName} already saved`;
}

export function packRemoveNotice(removedCount: number, packName: string): string {
  return removedCount > 0 ? `Removed ${packName}` : `${packName} wasn't saved`;
}
