// Window benchmarks under Xvfb (a build with the benchmarks, Release for figures):
//   node bench/window/window-bench.mjs [BUILD_DIR] [RUNS]
// 1. Start-up: process start to the page's first request reaching the native side, the app's
//    window against two bare WebKitGTK windows of the same size, alternating, RUNS each: one
//    showing a small page (`bare`) and one showing our own page bundle without any native command
//    (`page`), so that the page's cost and the native side's stand apart; peak memory (VmHWM) one
//    second after that request, summed over the process and its WebKit helper processes and per
//    process (the window's own, the web process, the network process).
// 2. The page in the real window (WebDriver, navigation timing), RUNS starts: navigation start to
//    the first `detect_target` call (the first render sends it). WebKit keeps no resource timing
//    for the app's own scheme, so the requests before the first render are counted in Chromium
//    (tests/page/dev-serve.test.mjs asserts them).
// 3. Bridge round trip page -> native -> page for `get_urls` in the real window (WebDriver), per
//    call over batches of 20 calls.
// With QV_BENCH_JSON=FILE the figures are also written there as JSON (bench/run reads them).
import { writeFile } from 'node:fs/promises';
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { makeSandbox } from '../../tests/page/sandbox.mjs';
import { startXvfb, startWebDriver } from '../../tests/page/window-host.mjs';
import { WebDriverSession } from '../../tests/page/webdriver.mjs';

const buildDir = path.resolve(process.argv[2] ?? 'build/release');
const runs = Number(process.argv[3] ?? 12);

/** @param {number[]} values */
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** @param {number} root */
function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), ppid);
    } catch {
      // gone
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; ++i) {
    for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  }
  return tree;
}

/**
 * Peak resident memory in MiB per process of the tree, by role: the started program itself, and
 * its helpers by name (WebKitWebProcess, WebKitNetworkProcess...).
 * @param {number} root
 */
function peakMemory(root) {
  /** @type {Record<string, number>} */
  const byRole = {};
  for (const pid of processTree(root)) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const kib = Number(/VmHWM:\s+(\d+) kB/.exec(status)?.[1] ?? 0);
      const role = pid === root ? 'window' : (/Name:\s+(\S+)/.exec(status)?.[1] ?? 'other');
      byRole[role] = (byRole[role] ?? 0) + kib / 1024;
    } catch {
      // gone
    }
  }
  return byRole;
}

/** @param {Record<string, number>} byRole */
const total = (byRole) => Object.values(byRole).reduce((a, b) => a + b, 0);

/**
 * @param {string} binary
 * @param {NodeJS.ProcessEnv} env
 */
async function startOnce(binary, env) {
  const started = performance.now();
  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  const elapsed = await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      if (String(chunk).includes('first-request')) resolve(performance.now() - started);
    });
    child.once('exit', (code) => reject(new Error(`${binary} exited (${code})`)));
    setTimeout(() => reject(new Error(`${binary}: no request within 60 s`)), 60000).unref();
  });
  await new Promise((resume) => setTimeout(resume, 1000));
  const memory = peakMemory(/** @type {number} */ (child.pid));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  process.kill(-(/** @type {number} */ (child.pid)), 'SIGTERM');
  await exited;
  return { elapsed, memory };
}

/** @type {Record<string, unknown>} */
const figures = {};
const sandbox = await makeSandbox();
const xvfb = await startXvfb();
const env = { ...sandbox.env, DISPLAY: xvfb.display };
try {
  const programs = {
    app: path.join(buildDir, 'bench', 'bench_app_window_start'),
    bare: path.join(buildDir, 'bench', 'bench_bare_webkit_window'),
    page: path.join(buildDir, 'bench', 'bench_bare_page_window'),
  };
  const names = /** @type {const} */ (['app', 'bare', 'page']);
  /** @type {Record<string, {elapsed: number[], memory: Record<string, number>[]}>} */
  const results = Object.fromEntries(names.map((name) => [name, { elapsed: [], memory: [] }]));
  // One warm-up each (disk caches), then alternate so all see the same machine load.
  for (const name of names) await startOnce(programs[name], env);
  for (let i = 0; i < runs; ++i) {
    for (const name of names) {
      const { elapsed, memory } = await startOnce(programs[name], env);
      results[name].elapsed.push(elapsed);
      results[name].memory.push(memory);
    }
  }
  const app = median(results.app.elapsed);
  const bare = median(results.bare.elapsed);
  const page = median(results.page.elapsed);
  console.log(
    `start to first request, median of ${runs}: app ${app.toFixed(0)} ms, bare ${bare.toFixed(0)} ms, page floor ${page.toFixed(0)} ms; ` +
      `app/bare ${(app / bare).toFixed(2)}, app/page ${(app / page).toFixed(2)}, page/bare ${(page / bare).toFixed(2)}`,
  );
  /** @param {Record<string, number>[]} samples */
  const memoryMedians = (samples) => {
    const roles = [...new Set(samples.flatMap((sample) => Object.keys(sample)))].sort();
    return Object.fromEntries([
      ['total', median(samples.map(total))],
      ...roles.map((role) => [role, median(samples.map((sample) => sample[role] ?? 0))]),
    ]);
  };
  const memory = Object.fromEntries(names.map((name) => [name, memoryMedians(results[name].memory)]));
  for (const name of names) {
    const parts = Object.entries(memory[name]).map(([role, mib]) => `${role} ${mib.toFixed(0)}`);
    console.log(`peak memory (MiB), median: ${name}: ${parts.join(', ')}`);
  }
  figures.startup = { runs, app_ms: app, bare_ms: bare, page_ms: page, ratio: app / bare, page_ratio: app / page, memory };

  const driver = await startWebDriver(env);
  const capabilities = {
    'webkitgtk:browserOptions': { binary: path.join(buildDir, 'quorvane-setup'), args: ['--automation'] },
  };
  try {
    // Each session starts the window anew: navigation start to the first detect_target call.
    /** @type {number[]} */
    const firstDetect = [];
    for (let i = 0; i < runs; ++i) {
      const session = await WebDriverSession.create(driver.base, capabilities);
      try {
        await session.setScriptTimeout(60000);
        const detect = await session.executeAsync(`
          const done = arguments[0];
          const look = () => {
            const [mark] = performance.getEntriesByName('first-call:detect_target');
            if (!mark) return setTimeout(look, 20);
            const navigation = performance.getEntriesByType('navigation')[0];
            done(mark.startTime - (navigation ? navigation.startTime : 0));
          };
          look();`);
        firstDetect.push(detect);
      } finally {
        await session.close();
      }
    }
    console.log(`navigation start to first detect_target, median of ${runs}: ${median(firstDetect).toFixed(0)} ms`);
    figures.page = { runs, first_detect_ms: median(firstDetect) };

    const session = await WebDriverSession.create(driver.base, capabilities);
    try {
      await session.setScriptTimeout(120000);
      const times = await session.executeAsync(`
        const done = arguments[0];
        (async () => {
          while (!window.__qvPage) await new Promise((resume) => setTimeout(resume, 20));
          const { invoke } = window.__qvPage.ctx.services;
          for (let i = 0; i < 50; ++i) await invoke('get_urls');
          // The web view's clock ticks in whole milliseconds: time batches of 20 calls in a row.
          const times = [];
          for (let batch = 0; batch < 50; ++batch) {
            const t0 = performance.now();
            for (let i = 0; i < 20; ++i) await invoke('get_urls');
            times.push((performance.now() - t0) / 20);
          }
          done(times);
        })();`);
      const sorted = [...times].sort((a, b) => a - b);
      const p90 = sorted[Math.floor(sorted.length * 0.9)];
      console.log(`get_urls round trip, 50 batches of 20 calls: median ${median(times).toFixed(3)} ms, p90 ${p90.toFixed(3)} ms`);
      figures.round_trip = { median_ms: median(times), p90_ms: p90 };
    } finally {
      await session.close();
    }
  } finally {
    await driver.stop();
  }
  if (process.env.QV_BENCH_JSON) await writeFile(process.env.QV_BENCH_JSON, JSON.stringify(figures));
} finally {
  await xvfb.stop();
  await sandbox.cleanup();
}
