// Processes a test starts, ended whole: each carries a mark in its environment that everything it
// starts in turn inherits (WebKit's helper processes, the toolbox's programs and their
// grandchildren), whichever process group or session they move to. Stopping signals every
// process with the mark and waits until none runs, so no folder is removed while one still writes.
import { spawn } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';
import { randomUUID } from 'node:crypto';

const MARKS = 'QV_TEST_MARKS';

/** How long a stop waits for marked processes to end before it gives up and says which remain. */
const END_LIMIT_MS = 120_000;
/** How long they get to end on SIGTERM before SIGKILL. */
const TERM_GRACE_MS = 10_000;

export const pause = (/** @type {number} */ ms) => new Promise((resume) => setTimeout(resume, ms));

/**
 * A new mark added to `env`'s marks; processes started with the returned environment carry it.
 * @param {NodeJS.ProcessEnv} env
 * @returns {{ mark: string, env: NodeJS.ProcessEnv }}
 */
export function withMark(env = process.env) {
  const mark = `qv-${randomUUID()}`;
  return { mark, env: { ...env, [MARKS]: [env[MARKS], mark].filter(Boolean).join(' ') } };
}

/**
 * Whether a process has a thread still running (a zombie leader whose other threads still run is
 * not ended yet).
 * @param {string} pid
 */
async function running(pid) {
  let tasks;
  try {
    tasks = await readdir(`/proc/${pid}/task`);
  } catch {
    return false;
  }
  for (const task of tasks) {
    try {
      const stat = await readFile(`/proc/${pid}/task/${task}/stat`, 'utf8');
      // The state follows the command name, which may itself hold spaces and parentheses.
      const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
      if (state !== 'Z' && state !== 'X') return true;
    } catch {
      // ended meanwhile
    }
  }
  return false;
}

/**
 * Running processes whose environment carries `mark`, with their command lines.
 * @param {string} mark
 * @returns {Promise<{ pid: number, command: string }[]>}
 */
export async function markedProcesses(mark) {
  const found = [];
  for (const pid of await readdir('/proc')) {
    if (!/^\d+$/.test(pid) || Number(pid) === process.pid) continue;
    let environ;
    try {
      environ = await readFile(`/proc/${pid}/environ`, 'latin1');
    } catch {
      continue; // ended, or not ours to read
    }
    const marks = environ.split('\0').find((entry) => entry.startsWith(`${MARKS}=`));
    if (
      !marks
        ?.slice(MARKS.length + 1)
        .split(' ')
        .includes(mark)
    )
      continue;
    if (!(await running(pid))) continue;
    const command = await readFile(`/proc/${pid}/cmdline`, 'latin1').catch(() => '');
    found.push({ pid: Number(pid), command: command.split('\0').filter(Boolean).join(' ') });
  }
  return found;
}

/** @param {number} pid @param {NodeJS.Signals} signal */
function signal(pid, signal) {
  try {
    process.kill(pid, signal);
  } catch {
    // already gone
  }
}

/**
 * Ends every process carrying `mark`: SIGTERM, SIGKILL for those still running after a grace
 * period, and waits until none runs. Throws, naming them, when some outlive the limit.
 * @param {string} mark
 * @param {string} what said in the error
 */
export async function endMarked(mark, what) {
  const start = Date.now();
  const asked = new Set();
  for (;;) {
    const left = await markedProcesses(mark);
    if (left.length === 0) return;
    const waited = Date.now() - start;
    if (waited > END_LIMIT_MS) {
      const list = left.map((p) => `${p.pid} ${p.command}`).join('; ');
      throw new Error(`${what}: processes still running after ${END_LIMIT_MS / 1000} s: ${list}`);
    }
    for (const { pid } of left) {
      if (waited > TERM_GRACE_MS) {
        signal(pid, 'SIGKILL');
      } else if (!asked.has(pid)) {
        asked.add(pid);
        signal(pid, 'SIGTERM');
      }
    }
    await pause(100);
  }
}

/**
 * Starts `program` with a mark of its own; `stop` asks it to end (SIGTERM), waits for it, then
 * ends and waits for everything it started.
 * @param {string} program
 * @param {string[]} args
 * @param {import('node:child_process').SpawnOptions} [options]
 */
export function startMarked(program, args, options = {}) {
  const { mark, env } = withMark(options.env ?? process.env);
  const child = spawn(program, args, { ...options, env });
  const exited = new Promise((resolve) => {
    child.once('exit', (code, sig) => resolve(code ?? sig));
    child.once('error', (error) => resolve(error));
  });
  return {
    child,
    mark,
    exited,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      // Time to end by itself; the sweep below ends it otherwise. The timer keeps no test alive.
      let timer;
      await Promise.race([exited, new Promise((resume) => (timer = setTimeout(resume, TERM_GRACE_MS)))]);
      clearTimeout(timer);
      await endMarked(mark, program);
      await exited;
    },
  };
}

/**
 * Waits until `condition` holds, checking every `every` ms. The limit is a last resort against a
 * hang, far above what a loaded machine needs; the error says what was awaited.
 * @param {() => unknown | Promise<unknown>} condition
 * @param {string} what
 * @param {{ limitMs?: number, every?: number }} [options]
 */
export async function waitUntil(condition, what, { limitMs = 180_000, every = 100 } = {}) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) throw new Error(`still waiting for ${what} after ${limitMs / 1000} s`);
    await pause(every);
  }
}

/**
 * Resolves with what `promise` resolves with, or rejects naming `what` when the limit passes first
 * (a last resort against a hang, for events such as a line printed or a process ending).
 * @template T
 * @param {Promise<T>} promise
 * @param {string} what
 * @param {number} [limitMs]
 * @returns {Promise<T>}
 */
export function withinLimit(promise, what, limitMs = 180_000) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`still waiting for ${what} after ${limitMs / 1000} s`)), limitMs);
    timer.unref();
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}
