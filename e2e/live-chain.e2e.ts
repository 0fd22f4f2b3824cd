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

liveChainSuite((request: ProbeRequest) =>
  host.run(`return (${chainProbe.toString()})(args[0]);`, request),
);
