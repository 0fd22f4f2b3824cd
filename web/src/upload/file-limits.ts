export const MAX_UPLOAD_BYTES = 100 * 1024 * 1024;
export const ACCEPTED_EXTENSIONS = [".mp3", ".wav", ".flac", ".ogg", ".aac", ".m4a"] as const;
export const ACCEPT_ATTRIBUTE = ACCEPTED_EXTENSIONS.join(",");
export const FILE_TOO_LARGE = "File too large (max 100MB)";

export const fitsUploadLimit = (size: number): boolean => size <= MAX_UPLOAD_BYTES;
