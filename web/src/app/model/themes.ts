export type ThemeId =
  | "azure"
  | "azure-dark"
  | "sakura"
  | "sakura-dark"
  | "forest"
  | "forest-dark"
  | "lavender"
  | "lavender-dark";

export interface ThemeInfo {
  id: ThemeId;
  name: string;
  description: string;
  kind: "light" | "dark";
  /** Background, second background, accent, text, secondary text. */
  preview: readonly [string, string, string, string, string];
}

export const DEFAULT_THEME: ThemeId = "sakura";

export const THEMES: readonly ThemeInfo[] = [
  {
    id: "azure",
    name: "Azure Calm",
    description: "Soft sky & blue",
    kind: "light",
    preview: ["#F0F6FF", "#DDE8FA", "#2A5FA8", "#142840", "#5A7898"],
  },
  {
    id: "azure-dark",
    name: "Azure Volt",
    description: "Electric blue & cyan",
    kind: "dark",
    preview: ["#040A1A", "#0A1428", "#0088FF", "#B0D4FF", "#3080DD"],
  },
  {
    id: "sakura",
    name: "Sakura Study",
    description: "Soft rose & blush",
    kind: "light",
    preview: ["#FFF5F5", "#FDE8E8", "#B84860", "#3D2233", "#9E7E8E"],
  },
  {
    id: "sakura-dark",
    name: "Sakura Night",
    description: "Electric pink & magenta",
    kind: "dark",
    preview: ["#1E0A14", "#2E1222", "#FF3D8E", "#FFC0D8", "#CC5A8A"],
  },
  {
    id: "forest",
    name: "Forest Cabin",
    description: "Earthy green & moss",
    kind: "light",
    preview: ["#F4F1EB", "#E6E0D4", "#3D6E35", "#1A2418", "#6B7A64"],
  },
  {
    id: "forest-dark",
    name: "Forest Night",
    description: "Electric green & neon",
    kind: "dark",
    preview: ["#041408", "#0A2010", "#00E050", "#B0FFC0", "#30BB40"],
  },
  {
    id: "lavender",
    name: "Lavender Haze",
    description: "Soft purple & violet",
    kind: "light",
    preview: ["#F8F5FF", "#EDE6FA", "#6E4EA8", "#2A2040", "#8878A0"],
  },
  {
    id: "lavender-dark",
    name: "Lavender Dusk",
    description: "Electric violet & purple",
    kind: "dark",
    preview: ["#0E0820", "#181030", "#B060FF", "#DDC0FF", "#8A58DD"],
  },
];

type BaseTokens = [
  surface0: string,
  surface1: string,
  surface2: string,
  surfaceInset: string,
  inkPrimary: string,
  inkSecondary: string,
  inkTertiary: string,
  inkMuted: string,
  accent: string,
  accentHover: string,
  error: string,
  success: string,
];

const BASE: Record<ThemeId, BaseTokens> = {
  azure: [
    "#f0f6ff",
    "#dde8fa",
    "#f5f9ff",
    "#ccdaf0",
    "#142840",
    "#2a4468",
    "#5a7898",
    "#90a8c0",
    "#2a5fa8",
    "#1e4e90",
    "#c04848",
    "#3a9a60",
  ],
  "azure-dark": [
    "#040a1a",
    "#0a1428",
    "#101e38",
    "#020612",
    "#b0d4ff",
    "#60a8ff",
    "#3080dd",
    "#1858aa",
    "#0088ff",
    "#30a0ff",
    "#ff5050",
    "#40f0a0",
  ],
  sakura: [
    "#fff5f5",
    "#fde8e8",
    "#fff9f9",
    "#f5d5d5",
    "#3d2233",
    "#6b4c5e",
    "#9e7e8e",
    "#c4a8b5",
    "#b84860",
    "#a03850",
    "#a03850",
    "#5a9e6f",
  ],
  "sakura-dark": [
    "#1e0a14",
    "#2e1222",
    "#3a1a2e",
    "#16060e",
    "#ffc0d8",
    "#ff8ab8",
    "#cc5a8a",
    "#8a3860",
    "#ff3d8e",
    "#ff60a8",
    "#ff5070",
    "#40f0a0",
  ],
  forest: [
    "#f4f1eb",
    "#e6e0d4",
    "#faf8f4",
    "#d8d0c2",
    "#1a2418",
    "#3d4a38",
    "#6b7a64",
    "#9aaa92",
    "#3d6e35",
    "#2e5828",
    "#b84a3a",
    "#3d6e35",
  ],
  "forest-dark": [
    "#041408",
    "#0a2010",
    "#102a18",
    "#020e04",
    "#b0ffc0",
    "#60ee70",
    "#30bb40",
    "#188828",
    "#00e050",
    "#30ff70",
    "#ff5050",
    "#40f0a0",
  ],
  lavender: [
    "#f8f5ff",
    "#ede6fa",
    "#fbf9ff",
    "#e0d6f0",
    "#2a2040",
    "#504468",
    "#8878a0",
    "#b5a8c8",
    "#6e4ea8",
    "#5c3e95",
    "#c05068",
    "#5a9e78",
  ],
  "lavender-dark": [
    "#0e0820",
    "#181030",
    "#221840",
    "#080418",
    "#ddc0ff",
    "#b888ff",
    "#8a58dd",
    "#6038aa",
    "#b060ff",
    "#c080ff",
    "#ff5070",
    "#40f0a0",
  ],
};

const BORDER_TINT: Partial<Record<ThemeId, string>> = {
  "azure-dark": "#64aaff",
  "sakura-dark": "#ff8cc8",
  "forest-dark": "#64f08c",
  "lavender-dark": "#b482ff",
};

export function isThemeId(value: unknown): value is ThemeId {
  return typeof value === "string" && THEMES.some((t) => t.id === value);
}

/** Every colour token of a theme, as CSS custom property name → value. */
export function themeTokens(id: ThemeId): Record<string, string> {
  const [s0, s1, s2, inset, ink1, ink2, ink3, inkMuted, accent, accentHover, error, success] =
    BASE[id];
  const tokens: Record<string, string> = {
    "--surface-0": s0,
    "--surface-1": s1,
    "--surface-2": s2,
    "--surface-inset": inset,
    "--ink-primary": ink1,
    "--ink-secondary": ink2,
    "--ink-tertiary": ink3,
    "--ink-muted": inkMuted,
    "--accent": accent,
    "--accent-hover": accentHover,
    "--error": error,
    "--success": success,
  };
  const tint = BORDER_TINT[id];
  if (tint === undefined) {
    const lavender = id === "lavender";
    Object.assign(tokens, {
      "--accent-soft": `${accent}1a`,
      "--accent-muted": `${accent}59`,
      "--border-emphasis": `${accent}59`,
      "--vinyl-groove": `${accent}0f`,
      "--border": `${ink1}${lavender ? "0f" : "12"}`,
      "--slider-track": `${ink1}${lavender ? "0f" : "12"}`,
      "--border-soft": `${ink1}${lavender ? "08" : "0a"}`,
      "--error-soft": `${error}1a`,
      "--success-soft": `${success}1a`,
      "--card-shadow": `0 2px 12px ${ink1}0f`,
      "--groove-opacity": lavender ? "0.03" : "0.035",
    });
  } else {
    Object.assign(tokens, {
      "--accent-soft": `${accent}26`,
      "--accent-muted": `${accent}66`,
      "--border-emphasis": `${accent}73`,
      "--vinyl-groove": `${accent}14`,
      "--border": `${tint}1a`,
      "--border-soft": `${tint}0d`,
      "--slider-track": id === "lavender-dark" ? `${accent}1f` : `${tint}1f`,
      "--error-soft": `${error}26`,
      "--success-soft": `${success}26`,
      "--card-shadow": "0 2px 12px #0006",
      "--groove-opacity": "0.04",
    });
  }
  return tokens;
}

/** The style sheet of all eight themes, one rule per `data-theme` value. */
export function themeStyleSheet(): string {
  return THEMES.map((theme) => {
    const body = Object.entries(themeTokens(theme.id))
      .map(([name, value]) => `  ${name}: ${value};`)
      .join("\n");
    return `:root[data-theme="${theme.id}"] {\n  color-scheme: ${theme.kind};\n${body}\n}`;
  }).join("\n");
}
