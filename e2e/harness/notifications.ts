import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { HOST_BINARY } from "./webdriver";

/** One Notify call as the test server recorded it. */
export interface ReceivedNotification {
  id: number;
  app_name: string;
  replaces_id: number;
  app_icon: string;
  summary: string;
  body: string;
  actions: string[];
  /** String hints as they are; others as GVariant text. */
  hints: Record<string, string>;
  expire_timeout: number;
}

/** The test notification server, built beside the host. */
export const NOTIFICATION_SERVER = join(dirname(HOST_BINARY), "fake_notification_server");

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * A notification server on the session bus of the test (scripts/test-env's private one): it owns
 * org.freedesktop.Notifications until stopped and records every notification it is sent.
 */
export class NotificationServer {
  private constructor(
    private readonly child: ChildProcess,
    private readonly file: string,
  ) {}

  static async start(timeoutMs = 10_000): Promise<NotificationServer> {
    if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
      throw new Error("no session bus: run the suite under scripts/test-env");
    }
    const file = join(mkdtempSync(join(tmpdir(), "hushwave-notifications-")), "received.jsonl");
    const child = spawn(NOTIFICATION_SERVER, [file], { stdio: ["ignore", "pipe", "inherit"] });
    await new Promise<void>((ready, fail) => {
      let output = "";
      const timer = setTimeout(() => {
        child.kill();
        fail(new Error("the test notification server did not get its name on the bus"));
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
        fail(new Error(`the test notification server exited with ${code}`));
      });
    });
    return new NotificationServer(child, file);
  }

  /** Every notification received so far, in order. */
  received(): ReceivedNotification[] {
    if (!existsSync(this.file)) return [];
    return readFileSync(this.file, "utf8")
      .split("\n")
      .filter((line) => line.length > 0)
      .map((line) => JSON.parse(line) as ReceivedNotification);
  }

  /** The first received notification that `accept` takes, once it has come. */
  async waitFor(
    accept: (n: ReceivedNotification) => boolean,
    timeoutMs = 10_000,
  ): Promise<ReceivedNotification> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.received().find(accept);
      if (found) return found;
      if (Date.now() > deadline) {
        throw new Error(
          `no such notification; received: ${JSON.stringify(this.received().map((n) => n.summary))}`,
        );
      }
      await sleep(100);
    }
  }

  /** Gives the name up and ends the server. */
  async stop(): Promise<void> {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const exited = new Promise((r) => this.child.once("exit", r));
    this.child.kill("SIGTERM");
    await exited;
  }
}
