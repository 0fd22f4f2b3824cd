import { resolve } from "node:path";
import { defineConfig } from "vitest/config";
import { workletsPlugin } from "./vite-plugins/worklets.ts";

export default defineConfig({
  plugins: [workletsPlugin()],
  build: {
    outDir: "../build/web",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
  },
  server: { host: "127.0.0.1", strictPort: false },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          environment: "node",
          include: ["tests/**/*.test.ts", "tests/**/*.test.tsx"],
          exclude: ["tests/browser/**"],
        },
      },
      {
        extends: true,
        test: {
          name: "browser",
          environment: "node",
          include: ["tests/browser/**/*.test.ts"],
          testTimeout: 60_000,
          hookTimeout: 60_000,
          fileParallelism: false,
        },
      },
      {
        // The real host under Xvfb, driven through WebKitWebDriver.
        extends: true,
        test: {
          name: "e2e",
          environment: "node",
          dir: resolve(import.meta.dirname, "../e2e"),
          include: ["**/*.e2e.ts"],
          testTimeout: 120_000,
          hookTimeout: 120_000,
          fileParallelism: false,
        },
      },
      {
        // Benchmarks print figures and ratios; they assert nothing about time.
        extends: true,
        test: {
          name: "bench",
          environment: "node",
          dir: resolve(import.meta.dirname, "../bench"),
          include: ["**/*.bench.ts"],
          testTimeout: 600_000,
          hookTimeout: 120_000,
          fileParallelism: false,
        },
      },
    ],
  },
});
