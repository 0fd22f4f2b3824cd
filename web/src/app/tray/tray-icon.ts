import type { TrayIconImage } from "../../host/tray";

export const TRAY_ICON_SIZE = 44;

/** Accent and surface of the icon for each theme. */
export const TRAY_ICON_COLORS: Readonly<Record<string, { accent: string; surface: string }>> = {
  sakura: { accent: "#b84860", surface: "#fff5f5" },
  "sakura-dark": { accent: "#ff3d8e", surface: "#1e0a14" },
  azure: { accent: "#2a5fa8", surface: "#f0f6ff" },
  "azure-dark": { accent: "#0088ff", surface: "#040a1a" },
  forest: { accent: "#3d6e35", surface: "#f4f1eb" },
  "forest-dark": { accent: "#00e050", surface: "#041408" },
  lavender: { accent: "#6e4ea8", surface: "#f8f5ff" },
  "lavender-dark": { accent: "#b060ff", surface: "#0e0820" },
};

export function trayIconColors(theme: string): { accent: string; surface: string } {
  return TRAY_ICON_COLORS[theme] ?? { accent: "#b84860", surface: "#fff5f5" };
}

/** The drawing calls the icon needs; a canvas's 2-D context has them. */
export interface IconPainter {
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  lineCap: CanvasLineCap;
  lineJoin: CanvasLineJoin;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  quadraticCurveTo(cx: number, cy: number, x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
  arc(x: number, y: number, radius: number, start: number, end: number): void;
  closePath(): void;
  fill(): void;
  stroke(): void;
  save(): void;
  restore(): void;
  translate(x: number, y: number): void;
  scale(x: number, y: number): void;
  clearRect(x: number, y: number, width: number, height: number): void;
}

/** The broadcast symbol's four arcs in its 24-unit grid: start, two control points, end. */
const ARCS: readonly (readonly number[])[] = [
  [4.9, 19.1, 1, 15.2, 1, 8.8, 4.9, 4.9],
  [19.1, 4.9, 23, 8.8, 23, 15.2, 19.1, 19.1],
  [7.8, 16.2, 5.5, 13.9, 5.5, 10.1, 7.8, 7.7],
  [16.2, 7.8, 18.5, 10.1, 18.5, 13.9, 16.2, 16.3],
];

export function paintTrayIcon(ctx: IconPainter, theme: string): void {
  const { accent, surface } = trayIconColors(theme);
  const size = TRAY_ICON_SIZE;
  const r = 10;
  ctx.clearRect(0, 0, size, size);
  ctx.beginPath();
  ctx.moveTo(r, 0);
  ctx.lineTo(size - r, 0);
  ctx.quadraticCurveTo(size, 0, size, r);
  ctx.lineTo(size, size - r);
  ctx.quadraticCurveTo(size, size, size - r, size);
  ctx.lineTo(r, size);
  ctx.quadraticCurveTo(0, size, 0, size - r);
  ctx.lineTo(0, r);
  ctx.quadraticCurveTo(0, 0, r, 0);
  ctx.closePath();
  ctx.fillStyle = surface;
  ctx.fill();

  ctx.save();
  ctx.translate(4, 4);
  ctx.scale(1.5, 1.5);
  ctx.strokeStyle = accent;
  ctx.lineWidth = 1.5;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  for (const [x0 = 0, y0 = 0, c1x = 0, c1y = 0, c2x = 0, c2y = 0, x = 0, y = 0] of ARCS) {
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.bezierCurveTo(c1x, c1y, c2x, c2y, x, y);
    ctx.stroke();
  }
  ctx.beginPath();
  ctx.arc(12, 12, 2, 0, Math.PI * 2);
  ctx.fillStyle = accent;
  ctx.fill();
  ctx.restore();
}

/** The icon for a theme as the host takes it, painted on a canvas of the page's own. */
export function trayIconImage(theme: string, doc: Document = document): TrayIconImage | null {
  const canvas = doc.createElement("canvas");
  canvas.width = TRAY_ICON_SIZE;
  canvas.height = TRAY_ICON_SIZE;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  paintTrayIcon(ctx, theme);
  const data = ctx.getImageData(0, 0, TRAY_ICON_SIZE, TRAY_ICON_SIZE).data;
  return { width: TRAY_ICON_SIZE, height: TRAY_ICON_SIZE, rgba: Array.from(data) };
}
