// The real window under test: a private Xvfb display, WebKitWebDriver, and `quorvane-setup`
// started by the driver with `--automation` inside a sandbox profile.
import { execFile } from 'node:child_process';
import { createServer } from 'node:net';
import { promisify } from 'node:util';
import path from 'node:path';
import { startMarked, waitUntil, withinLimit } from './processes.mjs';
import { buildDir } from './sandbox.mjs';
import { WebDriverSession } from './webdriver.mjs';

const run = promisify(execFile);

export function windowBinary() {
  return process.env.QV_WINDOW ?? path.join(buildDir(), 'quorvane-setup');
}

/** @returns {Promise<number>} */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

/**
 * A virtual display of its own; stops with the returned function.
 * @returns {Promise<{display: string, stop: () => Promise<void>}>}
 */
export async function startXvfb() {
  const xvfb = startMarked('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const { child } = xvfb;
  let number;
  try {
    number = await withinLimit(
      new Promise((resolve, reject) => {
        let text = '';
        const fd3 = /** @type {import('node:stream').Readable} */ (child.stdio[3]);
        fd3.on('data', (chunk) => {
          text += chunk;
          if (text.includes('\n')) resolve(text.trim());
        });
        xvfb.exited.then((code) => reject(new Error(`Xvfb exited (${code})`)));
      }),
      'Xvfb to report its display',
    );
  } catch (error) {
    await xvfb.stop();
    throw error;
  }
  return { display: `:${number}`, stop: xvfb.stop };
}

/**
 * WebKitWebDriver on a free port, with `env` passed on to the window it starts. Stopping it also
 * ends and waits for the windows it started and their WebKit helper processes.
 * @param {NodeJS.ProcessEnv} env
 */
export async function startWebDriver(env) {
  const port = await freePort();
  const driver = startMarked('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const { child } = driver;
  const stderrStream = /** @type {import('node:stream').Readable} */ (child.stderr);
  if (process.env.QV_DEBUG_WINDOW) stderrStream.pipe(process.stderr);
  let stderr = '';
  stderrStream.on('data', (chunk) => {
    stderr += chunk;
  });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitUntil(
      async () => {
        if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited (${child.exitCode}): ${stderr}`);
        return fetch(`${base}/status`).then(
          (status) => status.ok,
          () => false, // not listening yet
        );
      },
      'WebKitWebDriver to answer',
      { every: 50 },
    );
  } catch (error) {
    await driver.stop();
    throw error;
  }
  return { base, stop: driver.stop };
}

/**
 * Everything up to a session driving the window that shows the page.
 * @param {NodeJS.ProcessEnv} env the sandbox environment
 */
export async function openWindow(env) {
  const xvfb = await startXvfb();
  const windowEnv = { ...env, DISPLAY: xvfb.display };
  delete windowEnv.WAYLAND_DISPLAY;
  let driver;
  let session;
  const close = async () => {
    await session?.close();
    // The driver's stop waits for the window and WebKit's helpers; the display goes last.
    await driver?.stop();
    await xvfb.stop();
  };
  try {
    driver = await startWebDriver(windowEnv);
    session = await WebDriverSession.create(driver.base, {
      'webkitgtk:browserOptions': { binary: windowBinary(), args: ['--automation'] },
    });
    // A script's own limit: the page's answers wait on the machine, which may be busy.
    await session.setScriptTimeout(120000);
  } catch (error) {
    await close();
    throw error;
  }
  return { display: xvfb.display, session, close };
}

/**
 * Shown top-level X windows titled `title` on `display`, with their size, size hints and the sizes
 * of the icon images they carry ("16x16"...).
 * @param {string} display
 * @param {string} title
 */
export async function xWindows(display, title) {
  const env = { ...process.env, DISPLAY: display };
  const { stdout } = await run('xwininfo', ['-root', '-tree'], { env });
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)"/gm)].filter((m) => m[2] === title).map((m) => m[1]);
  const windows = await Promise.all(
    ids.map(async (id) => {
      let info;
      let hints;
      let icon;
      try {
        info = (await run('xwininfo', ['-id', id], { env })).stdout;
        hints = (await run('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { env })).stdout;
        icon = (await run('xprop', ['-id', id, '_NET_WM_ICON'], { env })).stdout;
      } catch {
        // Destroyed between the listing and the question (BadWindow): not a window any more.
        return { id, width: 0, height: 0, minimum: null, icons: [], shown: false };
      }
      const number = (/** @type {RegExp} */ re, /** @type {string} */ text) => Number(re.exec(text)?.[1]);
      const minimum = /minimum size: (\d+) by (\d+)/.exec(hints);
      return {
        id,
        width: number(/Width: (\d+)/, info),
        height: number(/Height: (\d+)/, info),
        minimum: minimum ? { width: Number(minimum[1]), height: Number(minimum[2]) } : null,
        icons: [...icon.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`),
        shown: /Map State: IsViewable/.test(info),
      };
    }),
  );
  // GTK gives its never-mapped group-leader window the application's title too; only windows a
  // user can see count.
  return windows.filter((w) => w.shown).map(({ shown: _shown, ...w }) => w);
}
