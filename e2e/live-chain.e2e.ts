import { afterAll, beforeAll } from "vitest";
import { chainProbe, type ProbeRequest } from "./harness/chain-probe";
import { liveChainSuite } from "./harness/live-chain-suite";
import { Driver, type HostSession } from "./harness/webdriver";

let driver: Driver;
let host: HostSession;

beforeAll(async () => {
  driver = await Driver.start();
  host = await driver.launch([]);
});
afterAll(async () => {
  await host?.close();
  await driver?.stop();
});

// WebKit keeps every probe's rendered graph alive (its looping sources never end), and kills a
// web process past 4 GB: a fresh page every few requests keeps it far below.
const REQUESTS_PER_PAGE = 8;
let requests = 0;

// The answer crosses WebDriver as one JSON string, and a failure in the page as its own text.
liveChainSuite(async (request: ProbeRequest) => {
  if (++requests % REQUESTS_PER_PAGE === 0) {
    await host.close();
    host = await driver.launch([]);
  }
  const text = await host.run<string>(
    `try {
      return JSON.stringify({ answer: await (${chainProbe.toString()})(args[0]) });
    } catch (error) {
      return JSON.stringify({ failure: String(error?.stack ?? error) });
    }`,
    request,
  );
  const reply = JSON.parse(text) as { answer?: unknown; failure?: string };
  if (reply.failure !== undefined) throw new Error(`in the page: ${reply.failure}`);
  return reply.answer;
});
