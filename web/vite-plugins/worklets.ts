import { readdirSync } from "node:fs";
import { basename, resolve } from "node:path";
import type { Plugin } from "vite";

// Worklet processors must be fetchable at stable, unhashed paths (/worklets/<name>.js) because
// addModule takes a URL, not an import. Each source file stands alone (no imports).
const WORKLET_DIR = resolve(import.meta.dirname, "../src/worklets");

export function workletSources(): Record<string, string> {
  const entries: Record<string, string> = {};
  for (const file of readdirSync(WORKLET_DIR)) {
    if (!file.endsWith(".ts") || file.endsWith(".d.ts")) continue;
    entries[`worklets/${basename(file, ".ts")}`] = resolve(WORKLET_DIR, file);
  }
  return entries;
}

export function workletsPlugin(): Plugin {
  return {
    name: "hushwave-worklets",
    config() {
      return {
        build: {
          rollupOptions: {
            input: { index: resolve(import.meta.dirname, "../index.html"), ...workletSources() },
            output: {
              entryFileNames: (chunk) =>
                chunk.name.startsWith("worklets/") ? "[name].js" : "assets/[name]-[hash].js",
            },
          },
        },
      };
    },
    configureServer(server) {
      server.middlewares.use(async (req, res, next) => {
        const match = /^\/worklets\/([\w-]+)\.js(?:\?.*)?$/.exec(req.url ?? "");
        if (!match) return next();
        try {
          const result = await server.transformRequest(`/src/worklets/${match[1]}.ts`);
          if (!result) return next();
          res.setHeader("Content-Type", "text/javascript");
          res.end(result.code);
        } catch (error) {
          next(error);
        }
      });
    },
  };
}
