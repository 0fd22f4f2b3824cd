import { execFileSync } from "node:child_process";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";

/**
 * A loopback radio server: an endless MP3 stream sent without CORS headers (as many real
 * stations do), and the configuration service's manifests.
 */
export class LoopbackRadio {
  readonly requests: { path: string; origin: string | undefined }[] = [];
  manifests = new Map<string, unknown>();
  /** Milliseconds to wait before answering a manifest request. */
  manifestDelayMs = 0;
  private server: Server | null = null;
  private readonly mp3: Buffer;
  port = 0;

  /**
   * `sound` is a sox synth type with its arguments; three seconds of it repeat forever. With
   * `cors`, the stream allows any origin, as a page needs to process it without the relay.
   */
  constructor(
    sound = "sine 440",
    private readonly cors = false,
  ) {
    this.mp3 = execFileSync("sox", [
      ..."-n -r 44100 -c 2 -t mp3 - synth 3".split(" "),
      ...sound.split(" "),
      ..."vol 0.5".split(" "),
    ]);
  }

  get base(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  async start(): Promise<void> {
    this.server = createServer((req, res) => this.handle(req, res));
    await new Promise<void>((done) => this.server?.listen(0, "127.0.0.1", done));
    const address = this.server.address();
    this.port = typeof address === "object" && address ? address.port : 0;
  }

  async stop(): Promise<void> {
    this.server?.closeAllConnections();
    await new Promise((done) => this.server?.close(done));
  }

  private handle(req: IncomingMessage, res: ServerResponse): void {
    const path = new URL(req.url ?? "/", this.base).pathname;
    this.requests.push({ path, origin: req.headers.origin });
    if (path === "/stream.mp3") {
      res.writeHead(200, {
        "Content-Type": "audio/mpeg",
        ...(this.cors ? { "Access-Control-Allow-Origin": "*" } : {}),
      });
      const send = () => res.write(this.mp3);
      send();
      const timer = setInterval(send, 2500);
      res.on("close", () => clearInterval(timer));
      return;
    }
    const manifest = this.manifests.get(path);
    if (manifest === undefined) {
      res.writeHead(404).end();
      return;
    }
    setTimeout(() => {
      if (res.destroyed) return;
      res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(manifest));
    }, this.manifestDelayMs);
  }
}
