// Runs every benchmark against one build and prints one table: node bench/run.mjs BUILD_DIR
// [WINDOW_RUNS]. bench/run builds what this needs first. QV_BENCH_ONLY=native,window,page runs
// only the groups named. Each figure that compares with a floor
// (the window against bare WebKitGTK windows, a settings file change against copying its bytes)
// is a ratio of two figures taken in this same run, so the machine's load weighs on both.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SOURCE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(process.argv[2] ?? path.join(SOURCE_DIR, 'build/release'));
const windowRuns = process.argv[3] ?? '12';

/** @typedef {{ benchmark: string, figure: string, value: string, compared: string }} Row */
/** @type {Row[]} */
const rows = [];
const load = () => loadavg().map((value) => value.toFixed(1)).join(' ');
const loadBefore = load();

/**
 * Runs one program to its end and returns what it printed; its own output is shown as it comes.
 * @param {string} program
 * @param {string[]} args
 * @param {NodeJS.ProcessEnv} [env]
 */
function run(program, args, env = process.env) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { cwd: SOURCE_DIR, env, stdio: ['ignore', 'pipe', 'inherit'] });
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      process.stderr.write(chunk);
    });
    child.once('error', reject);
    child.once('close', (code) =>
      code === 0 ? resolve(output) : reject(new Error(`${program} ${args.join(' ')} exited with ${code}`)),
    );
  });
}

/** @param {number} ms */
const ms = (ms) => (ms >= 100 ? `${ms.toFixed(0)} ms` : ms >= 1 ? `${ms.toFixed(2)} ms` : `${ms.toFixed(3)} ms`);

/**
 * A Google Benchmark program: the median of its repetitions, wall time (CPU time).
 * @param {string} name bench_<name>
 */
async function googleBenchmark(name) {
  const output = await run(path.join(buildDir, 'bench', `bench_${name}`), [
    '--benchmark_format=json',
    '--benchmark_repetitions=5',
    '--benchmark_report_aggregates_only=true',
  ]);
  /** @type {{ benchmarks: { run_name: string, aggregate_name?: string, real_time: number, cpu_time: number, time_unit: string }[] }} */
  const report = JSON.parse(output);
  const toMs = { ns: 1e-6, us: 1e-3, ms: 1, s: 1000 };
  /** @type {Map<string, { wall: number, cpu: number }>} */
  const medians = new Map();
  for (const entry of report.benchmarks) {
    if (entry.aggregate_name !== 'median') continue;
    const scale = toMs[/** @type {keyof typeof toMs} */ (entry.time_unit)] ?? 1;
    medians.set(entry.run_name, { wall: entry.real_time * scale, cpu: entry.cpu_time * scale });
  }
  return medians;
}

async function nativeBenchmarks() {
  for (const name of ['claude_app', 'claude_cli', 'detect_both', 'key_probe', 'large_settings']) {
    for (const [figure, { wall, cpu }] of await googleBenchmark(name)) {
      rows.push({ benchmark: `bench_${name}`, figure, value: `${ms(wall)} (CPU ${ms(cpu)})`, compared: '' });
    }
  }
  const settings = await googleBenchmark('settings_file');
  const configure = settings.get('SettingsFileFixture/Configure');
  const floor = settings.get('SettingsFileFixture/CopyFloor');
  if (!configure || !floor) throw new Error('bench_settings_file: missing Configure or CopyFloor');
  rows.push({
    benchmark: 'bench_settings_file',
    figure: 'configure a 20 KB settings.json',
    value: `${ms(configure.wall)} (CPU ${ms(configure.cpu)})`,
    compared: `${(configure.wall / floor.wall).toFixed(2)} × the copy floor ${ms(floor.wall)} (target under 5 ×)`,
  });
}

async function windowBenchmark() {
  const scratch = await mkdtemp(path.join(tmpdir(), 'qv-bench-'));
  try {
    const file = path.join(scratch, 'window.json');
    await run('node', ['bench/window/window-bench.mjs', buildDir, windowRuns], { ...process.env, QV_BENCH_JSON: file });
    const figures = JSON.parse(await readFile(file, 'utf8'));
    const { startup, page, round_trip: roundTrip } = figures;
    const memory = (/** @type {Record<string, number>} */ byRole) =>
      Object.entries(byRole).map(([role, mib]) => `${role} ${mib.toFixed(0)}`).join(', ');
    rows.push(
      {
        benchmark: 'window',
        figure: `start to first command, median of ${startup.runs}`,
        value: `app ${ms(startup.app_ms)}, bare ${ms(startup.bare_ms)}, our page bare ${ms(startup.page_ms)}`,
        compared: `${startup.ratio.toFixed(2)} × the bare window (target ≤ 1.1 ×), ${startup.page_ratio.toFixed(2)} × our page bare`,
      },
      {
        benchmark: 'window',
        figure: 'peak memory, MiB (median)',
        value: `app: ${memory(startup.memory.app)}; bare: ${memory(startup.memory.bare)}; our page bare: ${memory(startup.memory.page)}`,
        compared:
          `${(startup.memory.app.total / startup.memory.bare.total).toFixed(2)} × the bare window, ` +
          `${(startup.memory.app.total / startup.memory.page.total).toFixed(2)} × our page bare`,
      },
      {
        benchmark: 'window',
        figure: `navigation start to first detect_target, median of ${page.runs}`,
        value: ms(page.first_detect_ms),
        compared: '',
      },
      {
        benchmark: 'window',
        figure: 'get_urls round trip',
        value: `${ms(roundTrip.median_ms)} (p90 ${ms(roundTrip.p90_ms)})`,
        compared: 'target 2 ms',
      },
    );
  } finally {
    await rm(scratch, { recursive: true, force: true });
  }
}

async function pageBenchmarks() {
  const render = await run('node', ['bench/page/home-render.mjs']);
  const wall = /median wall time[^:]*:\s*([\d.]+) ms/.exec(render)?.[1];
  const thread = /median thread time[^:]*:\s*([\d.]+) ms/.exec(render)?.[1];
  rows.push({
    benchmark: 'page/home-render',
    figure: 'home screen render with style and layout (Chromium)',
    value: `${wall} ms (thread ${thread ?? '?'} ms)`,
    compared: 'target under 8 ms',
  });
  const latency = await run(
    'bash',
    ['tests/integration/support/in-private-keyring.sh', 'node', 'bench/page/flow-progress-latency.mjs', '6', '3'],
    { ...process.env, QV_BUILD_DIR: buildDir, QV_SOURCE_DIR: SOURCE_DIR },
  );
  rows.push({
    benchmark: 'page/flow-progress-latency',
    figure: 'progress event to screen, 3 installs of 6 s',
    value: `median ${/median: (\S+)/.exec(latency)?.[1]} ms, max ${/max: (\S+)/.exec(latency)?.[1]} ms`,
    compared: 'target under 100 ms',
  });
}

const groups = { native: nativeBenchmarks, window: windowBenchmark, page: pageBenchmarks };
const chosen = process.env.QV_BENCH_ONLY?.split(',') ?? Object.keys(groups);
for (const name of chosen) {
  const group = groups[/** @type {keyof typeof groups} */ (name)];
  if (!group) throw new Error(`QV_BENCH_ONLY: no group ${name} (${Object.keys(groups).join(', ')})`);
  await group();
}

const header = ['benchmark', 'figure', 'value', 'compared in this run'];
const table = [header, header.map(() => '---'), ...rows.map((row) => [row.benchmark, row.figure, row.value, row.compared])];
console.log(`\n${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, ${path.relative(SOURCE_DIR, buildDir)}, load average (1, 5, 15 min) ${loadBefore} at the start, ${load()} at the end\n`);
for (const line of table) console.log(`| ${line.join(' | ')} |`);
