// The real window under test: a private Xvfb display, WebKitWebDriver, and `quorvane-setup`
// started by the driver with `--automation` inside a sandbox profile.
import { spawn, execFile } from 'node:child_process';
import { createServer } from 'node:net';
import { promisify } from 'node:util';
import path from 'node:path';
import { buildDir } from './sandbox.mjs';
import { WebDriverSession } from './webdriver.mjs';

const run = promisify(execFile);

export function windowBinary() {
  return process.env.QV_WINDOW ?? path.join(buildDir(), 'src', 'quorvane-setup');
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
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const fd3 = /** @type {import('node:stream').Readable} */ (child.stdio[3]);
    fd3.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.once('exit', (code) => reject(new Error(`Xvfb exited (${code})`)));
    setTimeout(() => reject(new Error('Xvfb did not start within 20 s')), 20000).unref();
  });
  return {
    display: `:${number}`,
    stop: async () => {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

/**
 * WebKitWebDriver on a free port, with `env` passed on to the window it starts.
 * @param {NodeJS.ProcessEnv} env
 */
export async function startWebDriver(env) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  if (process.env.QV_DEBUG_WINDOW) child.stderr.pipe(process.stderr);
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 20000;
  for (;;) {
    try {
      const status = await fetch(`${base}/status`);
      if (status.ok) break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null || Date.now() > deadline) {
      throw new Error(`WebKitWebDriver did not start: ${stderr}`);
    }
    await new Promise((resume) => setTimeout(resume, 50));
  }
  return {
    base,
    stop: async () => {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

/**
 * Everything up to a session driving the window that shows the page.
 * @param {NodeJS.ProcessEnv} env the sandbox environment
 */
export async function openWindow(env) {
  const xvfb = await startXvfb();
  const windowEnv = { ...env, DISPLAY: xvfb.display };
  delete windowEnv.WAYLAND_DISPLAY;
  const driver = await startWebDriver(windowEnv);
  const session = await WebDriverSession.create(driver.base, {
    'webkitgtk:browserOptions': { binary: windowBinary(), args: ['--automation'] },
  });
  await session.setScriptTimeout(30000);
  return {
    display: xvfb.display,
    session,
    close: async () => {
      await session.close();
      await driver.stop();
      await xvfb.stop();
    },
  };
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
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)"/gm)]
    .filter((m) => m[2] === title)
    .map((m) => m[1]);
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
