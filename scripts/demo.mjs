// The demo machine with the window over it (or the developer host serving the page), for `./run`.
// Runs inside a private keyring session (tests/integration/support/in-private-keyring.sh) so the
// key the user pastes never reaches their own keyring. Everything it starts is stopped and waited
// for when the window closes (or on Ctrl-C); the sandbox goes too unless --keep.
//
// usage: demo.mjs [--keep] [--state NAME] [serve [--port N]]
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { homedir } from 'node:os';
import path from 'node:path';

const SOURCE_DIR = path.resolve(import.meta.dirname, '..');
process.env.QV_SOURCE_DIR ??= SOURCE_DIR;
process.env.QV_BUILD_DIR ??= path.join(SOURCE_DIR, 'build', 'release');

const { DEMO_STATES, startDemoMachine } = await import('../tests/page/journeys/demo-machine.mjs');
const { startDevServe } = await import('../tests/page/dev-serve.mjs');
const { windowBinary } = await import('../tests/page/window-host.mjs');

const USAGE = `usage: ./run [--keep] [--state NAME] [serve [--port N]]
  --keep        keep the sandbox folder afterwards and print its path
  --state NAME  the machine as it starts: ${Object.keys(DEMO_STATES).join(', ')}
  serve         serve the page to a browser on this machine instead of opening the window
  --port N      with serve: the port to serve on`;

/** @param {string[]} argv */
function parse(argv) {
  const options = { keep: false, state: 'fresh', serve: false, port: 0 };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--keep') options.keep = true;
    else if (arg === '--state' && i + 1 < argv.length) options.state = argv[++i];
    else if (arg === 'serve') options.serve = true;
    else if (arg === '--port' && options.serve && /^\d+$/.test(argv[i + 1] ?? '')) options.port = Number(argv[++i]);
    else if (arg === '--help' || arg === '-h') return { help: true, ...options };
    else return { error: `unknown option "${arg}"`, ...options };
  }
  if (!Object.hasOwn(DEMO_STATES, options.state)) return { error: `unknown machine state "${options.state}"`, ...options };
  return options;
}

const options = parse(process.argv.slice(2));
if ('help' in options) {
  console.log(USAGE);
  process.exit(0);
}
if ('error' in options) {
  console.error(`${options.error}\n${USAGE}`);
  process.exit(2);
}

const say = (/** @type {string} */ text) => process.stdout.write(`${text}\n`);

/** @type {Awaited<ReturnType<typeof startDemoMachine>>} */
let machine;
try {
  machine = await startDemoMachine({ state: /** @type {keyof typeof DEMO_STATES} */ (options.state) });
} catch (error) {
  console.error(`demo: cannot start the demo machine: ${/** @type {Error} */ (error).message}`);
  console.error('Is another demo, or a test suite that serves on the same ports, running?');
  process.exit(1);
}
/** @type {(() => Promise<void>)[]} */
const stops = [];
/** @type {Promise<void> | null} */
let stopping = null;
/** Stops what was started, newest first, once; then the machine and (unless kept) its folder. */
function stopAll() {
  stopping ??= (async () => {
    for (const stop of stops.reverse()) await stop().catch((error) => console.error(`demo: ${error.message}`));
    await machine.stop({ keep: options.keep });
    if (options.keep) say(`Sandbox kept: ${machine.dir}`);
  })();
  return stopping;
}
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    stopAll().then(() => process.exit(0));
  });
}

// The addresses the page asks the desktop to open (sign-up, the tools page...) are shown here:
// the demo never starts a browser inside the sandbox.
let shownOpened = 0;
const openedWatch = setInterval(async () => {
  const opened = await machine.openedAddresses().catch(() => []);
  for (const address of opened.slice(shownOpened)) say(`The app asked to open: ${address}`);
  shownOpened = Math.max(shownOpened, opened.length);
}, 500);
stops.push(async () => clearInterval(openedWatch));

say(`Demo machine (${options.state}: ${DEMO_STATES[options.state].about})`);
say(`  sandbox profile: ${machine.home}`);
say(`  a key the gateway accepts: ${machine.keys.accepted}`);
say(`  a key the gateway refuses: ${machine.keys.refused}`);
say('"Criar conta" opens the brand\'s sign-up page, which the demo does not play: paste the key above.');

/** The window until it closes, with its exit status; or the served page until a signal. */
async function show() {
  if (options.serve) {
    const serve = await startDevServe({ env: machine.env, port: options.port || undefined });
    stops.push(serve.stop);
    say(`Open in a browser on this machine: ${serve.address}`);
    say('Ctrl-C stops the demo.');
    return new Promise(() => {});
  }
  const env = { ...machine.env };
  // X clients look for their cookie in $HOME, which is now the sandbox's.
  const cookie = path.join(homedir(), '.Xauthority');
  if (!env.XAUTHORITY && existsSync(cookie)) env.XAUTHORITY = cookie;
  const window = spawn(windowBinary(), [], { env, stdio: ['ignore', 'inherit', 'inherit'] });
  /** @type {Promise<number>} */
  const exited = new Promise((resolve) => {
    window.once('exit', (code) => resolve(code ?? 0));
    window.once('error', (error) => {
      console.error(`demo: cannot start the window: ${error.message}`);
      resolve(127);
    });
  });
  stops.push(async () => {
    if (window.exitCode === null && window.signalCode === null) window.kill('SIGTERM');
    await exited;
  });
  return exited;
}

let status = 1;
try {
  status = await show();
} catch (error) {
  console.error(`demo: ${/** @type {Error} */ (error).message}`);
}
await stopAll();
process.exit(status);
