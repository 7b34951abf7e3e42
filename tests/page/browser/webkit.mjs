// The page in WebKitGTK: MiniBrowser driven by WebKitWebDriver under its own Xvfb display, with
// the page served on 127.0.0.1 from the source tree and a transport that answers from a table.
// The browser runs in a sandbox profile, so its caches and session bus stay out of the user's home.
import { createServer } from 'node:http';

import { pause, waitUntil } from '../processes.mjs';
import { makeSandbox } from '../sandbox.mjs';
import { startWebDriver, startXvfb } from '../window-host.mjs';
import { fixedTransport, pageFile } from './harness.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** @param {Record<string, unknown>} answers command → result (or { perTarget }) */
export async function startWebKit(answers) {
  const server = createServer(async (request, response) => {
    const file = await pageFile(new URL(request.url ?? '/', 'http://127.0.0.1').pathname, fixedTransport(answers));
    response.writeHead(file.status, { 'Content-Type': file.contentType });
    response.end(file.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = `http://127.0.0.1:${server.address().port}/`;

  const xvfb = await startXvfb();
  const profile = await makeSandbox();
  /** @type {Awaited<ReturnType<typeof startWebDriver>> | undefined} */
  let driver;
  const call = async (method, path, body) => {
    const response = await fetch(`${driver?.base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  // The driver's stop ends and waits for the browser it started and WebKit's helpers; the display
  // goes after them.
  const stop = async (session) => {
    if (session) await call('DELETE', `/session/${session}`).catch(() => {});
    await driver?.stop();
    await xvfb.stop();
    await profile.cleanup();
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  };

  let session = null;
  try {
    // Without a GPU, WebKit's accelerated compositing leaves captured pages blank.
    driver = await startWebDriver({ ...profile.env, DISPLAY: xvfb.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1' });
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
    async waitFor(script) {
      await waitUntil(() => execute(script), script);
    },
    /** Gives the window this outer size; the page gets what the window's frame leaves. */
    async resize(width, height) {
      await call('POST', s('/window/rect'), { width, height });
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
