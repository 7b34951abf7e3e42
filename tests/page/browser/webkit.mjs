// The page in WebKitGTK: MiniBrowser driven by WebKitWebDriver under its own Xvfb display, with
// the page served on 127.0.0.1 from the source tree and a transport that answers from a table.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';

import { fixedTransport, pageFile } from './harness.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** @param {Record<string, unknown>} answers command → result (or { perTarget }) */
export async function startWebKit(answers) {
  const server = createServer(async (request, response) => {
    const file = await pageFile(new URL(request.url ?? '/', 'http://127.0.0.1').pathname, fixedTransport(answers));
    response.writeHead(file.status, { 'Content-Type': file.contentType });
    response.end(file.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = `http://127.0.0.1:${server.address().port}/`;

  const display = `:${200 + Math.floor(Math.random() * 300)}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  const driverPort = 20000 + Math.floor(Math.random() * 20000);
  const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`], {
    stdio: 'ignore',
    // Without a GPU, WebKit's accelerated compositing leaves captured pages blank.
    env: { ...process.env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  });
  const base = `http://127.0.0.1:${driverPort}`;
  const call = async (method, path, body) => {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  const stop = async (session) => {
    if (session) await call('DELETE', `/session/${session}`).catch(() => {});
    driver.kill();
    xvfb.kill();
    server.close();
  };

  let session = null;
  try {
    for (let i = 0; ; i += 1) {
      try {
        await call('GET', '/status');
        break;
      } catch (error) {
        if (i > 150) throw error;
        await pause(100);
      }
    }
    const capabilities = {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
    };
    session = (await call('POST', '/session', { capabilities: { alwaysMatch: capabilities } })).sessionId;
  } catch (error) {
    await stop(session);
    throw error;
  }
  const s = (path) => `/session/${session}${path}`;
  const execute = (script, args = []) => call('POST', s('/execute/sync'), { script, args });
  await call('POST', s('/window/rect'), { width: 960, height: 600 });

  return {
    execute,
    /** Opens the page with a stored language preference (or none) and waits for the home screen. */
    async open(language) {
      await call('POST', s('/url'), { url: address });
      await execute(
        'if (arguments[0] === null) localStorage.removeItem("quorvane-setup.language"); else localStorage.setItem("quorvane-setup.language", arguments[0]);',
        [language ?? null],
      );
      await call('POST', s('/url'), { url: address });
      await this.waitFor('return !!document.querySelector(".screen--home .grid");');
    },
    async waitFor(script, timeoutMs = 15000) {
      const deadline = Date.now() + timeoutMs;
      while (!(await execute(script))) {
        if (Date.now() > deadline) throw new Error(`not in time: ${script}`);
        await pause(100);
      }
    },
    async click(css) {
      const found = await call('POST', s('/element'), { using: 'css selector', value: css });
      await call('POST', s(`/element/${Object.values(found)[0]}/click`), {});
    },
    async screenshot() {
      await pause(300);
      return Buffer.from(await call('GET', s('/screenshot')), 'base64');
    },
    close: () => stop(session),
  };
}
