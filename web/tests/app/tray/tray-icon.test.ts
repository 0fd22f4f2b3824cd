import { describe, expect, it } from "vitest";
import { type IconPainter, paintTrayIcon, trayIconColors } from "../../../src/app/tray/tray-icon";

/** Records what was drawn: each fill and stroke with the style and transform it was drawn in. */
function recorder() {
  const drawn: string[] = [];
  let transform = "";
  const saved: string[] = [];
  const painter: IconPainter = {
    fillStyle: "",
    strokeStyle: "",
    lineWidth: 1,
    lineCap: "butt",
    lineJoin: "miter",
    beginPath: () => {},
    moveTo: () => {},
    lineTo: () => {},
    quadraticCurveTo: () => {},
    bezierCurveTo: (...a) => void drawn.push(`curve ${a.join(",")}`),
    arc: (x, y, r) => void drawn.push(`arc ${x},${y} r${r}`),
    closePath: () => {},
    fill: () => void drawn.push(`fill ${painter.fillStyle}${transform}`),
    stroke: () =>
      void drawn.push(
        `stroke ${painter.strokeStyle} ${painter.lineWidth} ${painter.lineCap}/${painter.lineJoin}${transform}`,
      ),
    save: () => void saved.push(transform),
    restore: () => {
      transform = saved.pop() ?? "";
    },
    translate: (x, y) => {
      transform += ` translate(${x},${y})`;
    },
    scale: (x, y) => {
      transform += ` scale(${x},${y})`;
    },
    clearRect: () => {},
  };
  return { painter, drawn };
}

describe("tray icon", () => {
  it.each([
    ["sakura", "#b84860", "#fff5f5"],
    ["sakura-dark", "#ff3d8e", "#1e0a14"],
    ["azure", "#2a5fa8", "#f0f6ff"],
    ["azure-dark", "#0088ff", "#040a1a"],
    ["forest", "#3d6e35", "#f4f1eb"],
    ["forest-dark", "#00e050", "#041408"],
    ["lavender", "#6e4ea8", "#f8f5ff"],
    ["lavender-dark", "#b060ff", "#0e0820"],
    ["no-such-theme", "#b84860", "#fff5f5"],
  ])("%s is painted in %s on %s", (theme, accent, surface) => {
    expect(trayIconColors(theme)).toEqual({ accent, surface });
  });

  it("draws the square, then the symbol in the accent on the moved and scaled grid", () => {
    const { painter, drawn } = recorder();
    paintTrayIcon(painter, "azure-dark");
    const grid = " translate(4,4) scale(1.5,1.5)";
    const stroke = `stroke #0088ff 1.5 round/round${grid}`;
    expect(drawn).toEqual([
      "fill #040a1a",
      "curve 1,15.2,1,8.8,4.9,4.9",
      stroke,
      "curve 23,8.8,23,15.2,19.1,19.1",
      stroke,
      "curve 5.5,13.9,5.5,10.1,7.8,7.7",
      stroke,
      "curve 18.5,10.1,18.5,13.9,16.2,16.3",
      stroke,
      "arc 12,12 r2",
      `fill #0088ff${grid}`,
    ]);
  });
});
