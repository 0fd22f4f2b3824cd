import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";

/**
 * A test service on the session bus of the test (scripts/test-env's private one): a program of
 * the test tree that prints "ready" once it owns its name and appends what it receives to a file
 * as JSON lines.
 */
export async function startBusService(
  program: string,
  args: string[],
  what: string,
  timeoutMs: number,
): Promise<ChildProcess> {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
    throw new Error("no session bus: run the suite under scripts/test-env");
  }
  const child = spawn(program, args, { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise<void>((ready, fail) => {
    let output = "";
    const timer = setTimeout(() => {
      child.kill();
      fail(new Error(`${what} did not get its name on the bus`));
    }, timeoutMs);
    child.stdout?.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      if (output.includes("ready\n")) {
        clearTimeout(timer);
        ready();
      }
    });
    child.once("error", (error) => {
      clearTimeout(timer);
      fail(error);
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      fail(new Error(`${what} exited with ${code}`));
    });
  });
  return child;
}

/** The records a service has appended to `file` so far, in order. */
export function jsonLines<T>(file: string): T[] {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as T);
}

/** Ends the service, which gives its name up. */
export async function stopBusService(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await exited;
}
