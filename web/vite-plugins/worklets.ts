import { readdirSync } from "node:fs";
import { basename, resolve } from "node:path";
import { build, type Plugin, type Rolldown } from "vite";

// Worklet processors must be fetchable at stable, unhashed paths (/worklets/<name>.js) because
// addModule takes a URL, not an import. A processor may import modules of its own folder;
// the build puts each processor and what it imports into one file, so each loads alone.
const WORKLET_DIR = resolve(import.meta.dirname, "../src/worklets");

export function workletSources(): Record<string, string> {
  const entries: Record<string, string> = {};
  for (const file of readdirSync(WORKLET_DIR)) {
    if (!file.endsWith(".ts") || file.endsWith(".d.ts")) continue;
    entries[`worklets/${basename(file, ".ts")}`] = resolve(WORKLET_DIR, file);
  }
  return entries;
}

/** One processor with everything it imports, as the source of one module. */
async function bundleWorklet(entry: string): Promise<string> {
  const built = (await build({
    configFile: false,
    logLevel: "warn",
    publicDir: false,
    build: {
      write: false,
      target: "es2022",
      lib: { entry, formats: ["es"] },
      // A library build leaves whitespace and annotations for its users' bundlers; nothing
      // bundles these again.
      rolldownOptions: { output: { minify: true, comments: false } },
    },
  })) as Rolldown.RolldownOutput | Rolldown.RolldownOutput[];
  const [output] = Array.isArray(built) ? built : [built];
  const chunk = output?.output.find((file) => file.type === "chunk" && file.isEntry);
  if (chunk?.type !== "chunk") throw new Error(`no bundle for ${entry}`);
  return chunk.code;
}

export function workletsPlugin(): Plugin {
  return {
    name: "hushwave-worklets",
    async generateBundle() {
      for (const [name, entry] of Object.entries(workletSources())) {
        this.emitFile({
          type: "asset",
          fileName: `${name}.js`,
          source: await bundleWorklet(entry),
        });
      }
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
