import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, realpathSync } from "node:fs";

/** CPU time of processes from /proc/<pid>/stat (utime + stime), in clock ticks. */

export const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

interface Stat {
  pid: number;
  name: string;
  parent: number;
  ticks: number;
}

function stat(pid: number): Stat | null {
  let text: string;
  try {
    text = readFileSync(`/proc/${pid}/stat`, "utf8");
  } catch {
    return null;
  }
  // The name in parentheses may itself hold ") ", so the fields start after the last one.
  const close = text.lastIndexOf(")");
  const fields = text.slice(close + 2).split(" ");
  // Fields 3 (state) onwards: ppid is field 4, utime 14, stime 15.
  return {
    pid,
    name: text.slice(text.indexOf("(") + 1, close),
    parent: Number(fields[1]),
    ticks: Number(fields[11]) + Number(fields[12]),
  };
}

function allStats(): Stat[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map((entry) => stat(Number(entry)))
    .filter((s): s is Stat => s !== null);
}

/** `root` and every process below it. */
export function processTree(root: number): Stat[] {
  const stats = allStats();
  const inTree = new Set([root]);
  // Parents come and go in any pid order, so grow the set until it holds still.
  for (let grew = true; grew; ) {
    grew = false;
    for (const s of stats) {
      if (!inTree.has(s.pid) && inTree.has(s.parent)) {
        inTree.add(s.pid);
        grew = true;
      }
    }
  }
  return stats.filter((s) => inTree.has(s.pid));
}

/** The running `binary` below this process (WebKitWebDriver launches it), or null. */
export function descendantRunning(binary: string): number | null {
  const wanted = realpathSync(binary);
  for (const s of processTree(process.pid)) {
    try {
      if (realpathSync(`/proc/${s.pid}/exe`) === wanted) return s.pid;
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

export interface CpuUse {
  /** Percent of one core over the interval, all processes together. */
  percent: number;
  /** Percent of one core per process name, largest first. */
  byName: [string, number][];
}

/** The busiest processes of a use, for a printed line. */
export const topProcesses = (use: CpuUse, count = 4): string =>
  use.byName
    .filter(([, p]) => p >= 0.1)
    .slice(0, count)
    .map(([name, p]) => `${name} ${p.toFixed(1)}`)
    .join(", ");

/** Ticks of a set of processes now; `use` turns two snapshots into percent of one core. */
export class CpuSnapshot {
  private constructor(
    readonly at: number,
    readonly ticks: Map<number, Stat>,
  ) {}

  static of(processes: Stat[]): CpuSnapshot {
    return new CpuSnapshot(performance.now(), new Map(processes.map((p) => [p.pid, p])));
  }

  static ofPids(pids: number[]): CpuSnapshot {
    return CpuSnapshot.of(pids.map(stat).filter((s): s is Stat => s !== null));
  }

  /** From `before` to this snapshot; a process that started meanwhile counts from zero. */
  since(before: CpuSnapshot): CpuUse {
    const seconds = (this.at - before.at) / 1000;
    const byName = new Map<string, number>();
    let total = 0;
    for (const [pid, now] of this.ticks) {
      const spent = now.ticks - (before.ticks.get(pid)?.ticks ?? 0);
      total += spent;
      byName.set(now.name, (byName.get(now.name) ?? 0) + spent);
    }
    const percent = (ticks: number) => (100 * ticks) / TICKS_PER_SECOND / seconds;
    return {
      percent: percent(total),
      byName: [...byName]
        .map(([name, ticks]): [string, number] => [name, percent(ticks)])
        .sort((a, b) => b[1] - a[1]),
    };
  }
}

const PAGE_KB = Number(execFileSync("getconf", ["PAGESIZE"], { encoding: "utf8" })) / 1024;

/** Resident memory of processes, in MiB, from /proc/<pid>/statm. */
export function residentMiB(processes: { pid: number }[]): number {
  let pages = 0;
  for (const { pid } of processes) {
    try {
      pages += Number(readFileSync(`/proc/${pid}/statm`, "utf8").split(" ")[1]);
    } catch {
      // gone meanwhile
    }
  }
  return (pages * PAGE_KB) / 1024;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** The process tree under `root` while `during` runs; a second of start-up is left out. */
export async function treeUse(
  root: number,
  seconds: number,
  during?: Promise<unknown>,
): Promise<CpuUse> {
  await sleep(1000);
  const before = CpuSnapshot.of(processTree(root));
  await sleep(seconds * 1000);
  const use = CpuSnapshot.of(processTree(root)).since(before);
  await during;
  return use;
}

/** A use as "12.34 %", right-aligned for a column. */
export const percent = (use: CpuUse) => `${use.percent.toFixed(2)} %`.padStart(8);
