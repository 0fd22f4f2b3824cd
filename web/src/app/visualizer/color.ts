/** The colour with alpha `a`: "#rrggbb" and "rgb(...)" become rgba, an rgba's alpha is replaced. */
export function colorWithAlpha(color: string, a: number): string {
  const text = color.trim();
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  if (hex) {
    const [r, g, b] = [hex[1], hex[2], hex[3]].map((pair) => Number.parseInt(pair as string, 16));
    return `rgba(${r}, ${g}, ${b}, ${a})`;
  }
  const rgba = /^rgba\((.*),[^,]*\)$/i.exec(text);
  if (rgba) return `rgba(${rgba[1]}, ${a})`;
  const rgb = /^rgb\((.*)\)$/i.exec(text);
  if (rgb) return `rgba(${rgb[1]}, ${a})`;
  return text;
}
