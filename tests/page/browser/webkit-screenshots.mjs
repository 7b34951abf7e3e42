// Takes the home screen's screenshots in WebKitGTK (MiniBrowser driven by WebKitWebDriver under
// Xvfb) for docs/screenshots/, in pt-BR and en, with the same answers as the Chromium ones.
// Usage: node tests/page/browser/webkit-screenshots.mjs [output folder]
import { spawn } from 'node:child_process';
import { writeFile, mkdir } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { fixedTransport, pageFile } from './harness.mjs';

const out = process.argv[2] ?? fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const answers = {
  key_status: { status: 'ok', key_masked: 'sk-****7f3a' },
  detect_target: {
    perTarget: {
      claude_cli: { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null },
      claude_app: { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null },
    },
  },
};

const server = createServer(async (request, response) => {
  const file = await pageFile(new URL(request.url ?? '/', 'http://127.0.0.1').pathname, fixedTransport(answers));
  response.writeHead(file.status, { 'Content-Type': file.contentType });
  response.end(file.body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const pageAddress = `http://127.0.0.1:${server.address().port}/`;

const display = `:${90 + Math.floor(Math.random() * 100)}`;
const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
const driverPort = 4500 + Math.floor(Math.random() * 400);
const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`], {
  stdio: 'ignore',
  // Without a GPU, WebKit's accelerated compositing leaves the captured page blank.
  env: { ...process.env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
});
const base = `http://127.0.0.1:${driverPort}`;

async function call(method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

async function waitForDriver() {
  for (let i = 0; i < 100; i += 1) {
    try {
      await call('GET', '/status');
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  throw new Error('WebKitWebDriver did not start');
}

let session;
try {
  await mkdir(out, { recursive: true });
  await waitForDriver();
  session = (
    await call('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          browserName: 'MiniBrowser',
          'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
        },
      },
    })
  ).sessionId;
  const s = (path) => `/session/${session}${path}`;
  const execute = (script, args = []) => call('POST', s('/execute/sync'), { script, args });
  await call('POST', s('/window/rect'), { width: 960, height: 600 });
  for (const language of ['pt-BR', 'en']) {
    await call('POST', s('/url'), { url: pageAddress });
    await execute('localStorage.setItem("quorvane-setup.language", arguments[0]);', [language]);
    await call('POST', s('/url'), { url: pageAddress });
    for (let i = 0; i < 100; i += 1) {
      const ready = await execute(
        'return !!document.querySelector(".keystrip__value") && !document.querySelector(".card .btn:disabled");',
      );
      if (ready) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    const png = Buffer.from(await call('GET', s('/screenshot')), 'base64');
    const file = join(out, `home-webkit-${language}.png`);
    await writeFile(file, png);
    console.log(file);
  }
} finally {
  if (session) await call('DELETE', `/session/${session}`).catch(() => {});
  driver.kill();
  xvfb.kill();
  server.close();
}
