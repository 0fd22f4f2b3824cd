export type ExportFormat = "mp3" | "wav";
export type UploadMode = "quick-fx" | "cover";
export type CoverStyle = "classic" | "time-stretch";

export interface RenderProgress {
  phase: "effects" | "encoding";
  /** 0 to 1. */
  progress: number;
}

export type ProgressListener = (progress: RenderProgress) => void;
