// Window benchmarks under Xvfb (a build with the benchmarks, Release for figures):
//   node bench/window/window-bench.mjs [BUILD_DIR] [RUNS]
// 1. Start-up: process start to the page's first request reaching the native side, the app's
//    window against a bare WebKitGTK window, alternating, RUNS each; peak memory (VmHWM summed
//    over the process and its WebKit helper processes) one second after that request.
// 2. Bridge round trip page -> native -> page for `get_urls` in the real window (WebDriver), per
//    call over batches of 20 calls.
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

/** Peak resident memory in MiB, summed over the tree. @param {number} root */
function peakMemory(root) {
  let kib = 0;
  for (const pid of processTree(root)) {
    try {
      const match = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      kib += Number(match?.[1] ?? 0);
    } catch {
      // gone
    }
  }
  return kib / 1024;
}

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

const sandbox = await makeSandbox();
const xvfb = await startXvfb();
const env = { ...sandbox.env, DISPLAY: xvfb.display };
try {
  const programs = {
    app: path.join(buildDir, 'bench', 'bench_app_window_start'),
    bare: path.join(buildDir, 'bench', 'bench_bare_webkit_window'),
  };
  /** @type {Record<string, {elapsed: number[], memory: number[]}>} */
  const results = { app: { elapsed: [], memory: [] }, bare: { elapsed: [], memory: [] } };
  // One warm-up each (disk caches), then alternate so both see the same machine load.
  await startOnce(programs.app, env);
  await startOnce(programs.bare, env);
  for (let i = 0; i < runs; ++i) {
    for (const name of /** @type {const} */ (['app', 'bare'])) {
      const { elapsed, memory } = await startOnce(programs[name], env);
      results[name].elapsed.push(elapsed);
      results[name].memory.push(memory);
    }
  }
  const app = median(results.app.elapsed);
  const bare = median(results.bare.elapsed);
  console.log(`start to first request, median of ${runs}: app ${app.toFixed(0)} ms, bare ${bare.toFixed(0)} ms, ratio ${(app / bare).toFixed(2)}`);
  console.log(`peak memory, median: app ${median(results.app.memory).toFixed(0)} MiB, bare ${median(results.bare.memory).toFixed(0)} MiB`);

  const driver = await startWebDriver(env);
  const session = await WebDriverSession.create(driver.base, {
    'webkitgtk:browserOptions': { binary: path.join(buildDir, 'src', 'quorvane-setup'), args: ['--automation'] },
  });
  try {
    await session.setScriptTimeout(120000);
    await new Promise((resume) => setTimeout(resume, 2000));
    const times = await session.executeAsync(`
      const done = arguments[0];
      import('./assets/transport.js').then(async ({ invoke }) => {
        for (let i = 0; i < 50; ++i) await invoke('get_urls');
        // The web view's clock ticks in whole milliseconds: time batches of 20 calls in a row.
        const times = [];
        for (let batch = 0; batch < 50; ++batch) {
          const t0 = performance.now();
          for (let i = 0; i < 20; ++i) await invoke('get_urls');
          times.push((performance.now() - t0) / 20);
        }
        done(times);
      });`);
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`get_urls round trip, 50 batches of 20 calls: median ${median(times).toFixed(3)} ms, p90 ${sorted[Math.floor(sorted.length * 0.9)].toFixed(3)} ms`);
  } finally {
    await session.close();
    await driver.stop();
  }
} finally {
  await xvfb.stop();
  await sandbox.cleanup();
}
