import type { ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { jsonLines, startBusService, stopBusService } from "./bus-service";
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
    const file = join(mkdtempSync(join(tmpdir(), "hushwave-notifications-")), "received.jsonl");
    const child = await startBusService(
      NOTIFICATION_SERVER,
      [file],
      "the test notification server",
      timeoutMs,
    );
    return new NotificationServer(child, file);
  }

  /** Every notification received so far, in order. */
  received(): ReceivedNotification[] {
    return jsonLines<ReceivedNotification>(this.file);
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
  stop(): Promise<void> {
    return stopBusService(this.child);
  }
}
