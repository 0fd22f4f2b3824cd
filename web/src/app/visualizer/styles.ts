import { colorWithAlpha } from "./color";

export type VisualizerStyle = "wave" | "aurora" | "radial" | "mirror" | "dots";

export const VISUALIZER_STYLES: readonly { id: VisualizerStyle; label: string }[] = [
  { id: "wave", label: "Wave" },
  { id: "aurora", label: "Aurora" },
  { id: "radial", label: "Radial" },
  { id: "mirror", label: "Mirror" },
  { id: "dots", label: "Dots" },
];

export function isVisualizerStyle(value: unknown): value is VisualizerStyle {
  return VISUALIZER_STYLES.some((s) => s.id === value);
}

export function nextVisualizerStyle(style: VisualizerStyle): VisualizerStyle {
  const index = VISUALIZER_STYLES.findIndex((s) => s.id === style);
  return (VISUALIZER_STYLES[(index + 1) % VISUALIZER_STYLES.length] as { id: VisualizerStyle }).id;
}

export interface Frame {
  ctx: CanvasRenderingContext2D;
  /** Layout pixels. */
  w: number;
  h: number;
  /** Seconds of animation time. */
  t: number;
  /** Bands divided by 255. */
  b: readonly number[];
  accent: string;
}

const TAU = Math.PI * 2;

function wave({ ctx, w, h, t, b, accent }: Frame): void {
  const n = b.length;
  const y0 = 0.55 * h;
  const A = (a: number) => colorWithAlpha(accent, a);
  const curve = (factor: number, phase: number) => {
    let prevX = 0;
    for (let i = 0; i <= n; i++) {
      const x = (i / n) * w;
      const y =
        y0 - ((b[Math.min(i, n - 1)] ?? 0) + 0.15 * Math.sin((TAU * i) / n + phase)) * factor * y0;
      if (i === 0) ctx.lineTo(x, y);
      else ctx.quadraticCurveTo((prevX + x) / 2, y, x, y);
      prevX = x;
    }
  };
  const layers: [number, number, number][] = [
    [0.85, 0.8 * t, 0.6],
    [0.55, 1.2 * t + Math.PI / 2, 0.35],
  ];
  for (const [factor, phase, alpha] of layers) {
    ctx.beginPath();
    ctx.moveTo(0, h);
    curve(factor, phase);
    ctx.lineTo(w, h);
    ctx.closePath();
    const gradient = ctx.createLinearGradient(0, 0, 0, h);
    gradient.addColorStop(0, A(alpha));
    gradient.addColorStop(0.7, A(0.3 * alpha));
    gradient.addColorStop(1, A(0));
    ctx.fillStyle = gradient;
    ctx.fill();
  }
  ctx.save();
  ctx.beginPath();
  let prevX = 0;
  for (let i = 0; i <= n; i++) {
    const x = (i / n) * w;
    const y =
      y0 - ((b[Math.min(i, n - 1)] ?? 0) + 0.15 * Math.sin((TAU * i) / n + 0.8 * t)) * 0.85 * y0;
    if (i === 0) ctx.moveTo(x, y);
    else ctx.quadraticCurveTo((prevX + x) / 2, y, x, y);
    prevX = x;
  }
  ctx.strokeStyle = accent;
  ctx.lineWidth = 2;
  ctx.shadowColor = accent;
  ctx.shadowBlur = 8;
  ctx.stroke();
  ctx.restore();
}

function aurora({ ctx, w, h, t, b, accent }: Frame): void {
  const n = b.length;
  const c = w / n;
  const A = (a: number) => colorWithAlpha(accent, a);
  for (let i = 0; i < n; i++) {
    const v = b[i] ?? 0;
    const x = i * c;
    const p = 6 * Math.sin(0.6 * t + 0.5 * i);
    const gradient = ctx.createLinearGradient(
      x + c / 2,
      h,
      x + c / 2 + p,
      h * (1 - (0.3 + 0.7 * v)),
    );
    gradient.addColorStop(0, "transparent");
    gradient.addColorStop(0.3, A(0.4 * v));
    gradient.addColorStop(0.6, A(0.7 * v));
    gradient.addColorStop(1, A(0.15 * v));
    ctx.fillStyle = gradient;
    ctx.fillRect(x - 2, 0, c + 4, h);
  }
  const glow = ctx.createRadialGradient(w / 2, h, 0, w / 2, h, 0.6 * w);
  glow.addColorStop(0, A(0.08));
  glow.addColorStop(1, "transparent");
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, w, h);
}

function radial({ ctx, w, h, t, b, accent }: Frame): void {
  const n = b.length;
  const cx = w / 2;
  const cy = h / 2;
  const R = 0.42 * Math.min(w, h);
  const A = (a: number) => colorWithAlpha(accent, a);
  const fill = ctx.createRadialGradient(cx, cy, 0, cx, cy, R);
  fill.addColorStop(0, A(0.12));
  fill.addColorStop(1, "transparent");
  ctx.fillStyle = fill;
  ctx.fillRect(0, 0, w, h);
  ctx.lineCap = "round";
  for (let i = 0; i < n; i++) {
    const v = b[i] ?? 0;
    const a = (TAU * i) / n + 0.3 * t;
    const L = R * (0.25 + 0.75 * v) + 2 * Math.sin(1.5 * t + 0.7 * i);
    const cos = Math.cos(a);
    const sin = Math.sin(a);
    ctx.beginPath();
    ctx.moveTo(cx + cos * 0.15 * R, cy + sin * 0.15 * R);
    ctx.lineTo(cx + cos * L, cy + sin * L);
    ctx.strokeStyle = A(0.35 + 0.65 * v);
    ctx.lineWidth = 2.5 + 2 * v;
    ctx.stroke();
    ctx.save();
    ctx.beginPath();
    ctx.arc(cx + cos * L, cy + sin * L, 1.5 + 2 * v, 0, TAU);
    ctx.fillStyle = A(0.5 + 0.5 * v);
    ctx.shadowColor = accent;
    ctx.shadowBlur = 10 * v;
    ctx.fill();
    ctx.restore();
  }
  ctx.beginPath();
  ctx.arc(cx, cy, 3, 0, TAU);
  ctx.fillStyle = accent;
  ctx.fill();
}

function mirror({ ctx, w, h, t, b, accent }: Frame): void {
  const n = b.length;
  const m = h / 2;
  const s = w / (n - 1);
  const A = (a: number) => colorWithAlpha(accent, a);
  for (const sign of [1, -1]) {
    ctx.beginPath();
    ctx.moveTo(0, m);
    for (let i = 0; i < n; i++) {
      const x = i * s;
      const y = m - ((b[i] ?? 0) + 0.08 * Math.sin(t + 0.4 * i)) * m * 0.85 * sign;
      if (i === 0) ctx.lineTo(x, y);
      else ctx.quadraticCurveTo(((i - 1) * s + x) / 2, y, x, y);
    }
    ctx.lineTo(w, m);
    ctx.closePath();
    const gradient = ctx.createLinearGradient(0, m, 0, sign > 0 ? 0 : h);
    gradient.addColorStop(0, A(0.6));
    gradient.addColorStop(0.5, A(0.25));
    gradient.addColorStop(1, A(0.03));
    ctx.fillStyle = gradient;
    ctx.fill();
  }
  ctx.beginPath();
  ctx.moveTo(0, m);
  ctx.lineTo(w, m);
  ctx.strokeStyle = A(0.15);
  ctx.lineWidth = 1;
  ctx.stroke();
}

const ROWS = 6;

function dots({ ctx, w, h, t, b, accent }: Frame): void {
  const n = b.length;
  const cw = w / n;
  const ch = h / ROWS;
  const r0 = 0.22 * Math.min(cw, ch);
  const A = (a: number) => colorWithAlpha(accent, a);
  for (let i = 0; i < n; i++) {
    const v = b[i] ?? 0;
    const lit = Math.ceil(ROWS * v);
    for (let row = 0; row < ROWS; row++) {
      // Row 0 is the bottom row.
      const x = (i + 0.5) * cw + 2 * Math.sin(0.8 * t + 0.6 * i + 1.1 * row);
      const y = h - (row + 0.5) * ch + 2 * Math.cos(0.6 * t + 0.9 * i + 0.7 * row);
      ctx.save();
      ctx.beginPath();
      if (row < lit) {
        ctx.arc(x, y, r0 * (0.8 + 0.6 * v), 0, TAU);
        ctx.fillStyle = A(0.4 + 0.6 * v);
        ctx.shadowColor = accent;
        ctx.shadowBlur = 8 * v;
      } else {
        ctx.arc(x, y, 0.4 * r0, 0, TAU);
        ctx.fillStyle = A(0.08);
      }
      ctx.fill();
      ctx.restore();
    }
  }
}

export const DRAW: Record<VisualizerStyle, (frame: Frame) => void> = {
  wave,
  aurora,
  radial,
  mirror,
  dots,
};

/** Clears the canvas and draws one frame in a style. */
export function drawFrame(style: VisualizerStyle, frame: Frame): void {
  frame.ctx.clearRect(0, 0, frame.w, frame.h);
  DRAW[style](frame);
}
