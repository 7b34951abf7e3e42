// The developer host serves the embedded page, the commands and the events to a browser on this
// machine, and to nobody else.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { launchChromium } from './chromium.mjs';
import { startDevServe } from './dev-serve.mjs';
import { makeSandbox, projectVersion } from './sandbox.mjs';

/**
 * A raw request, so that Host and Origin can be anything a hostile page or client might send.
 * @param {number} port
 * @param {{method?: string, path?: string, headers?: Record<string, string>, body?: string}} request
 * @returns {Promise<{status: number, body: string}>}
 */
function rawRequest(port, { method = 'GET', path = '/', headers = {}, body }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => {
        text += chunk;
      });
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body: text }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

/**
 * Sends a request's head and the first bytes of its body, then sends nothing more and collects
 * what the server answers until it closes the connection.
 * @param {number} port
 * @param {string} head
 * @param {Buffer} firstBytes
 * @returns {Promise<string>}
 */
function headThenWait(port, head, firstBytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let text = '';
    socket.setEncoding('latin1');
    socket.on('connect', () => {
      socket.write(head);
      socket.write(firstBytes);
    });
    socket.on('data', (chunk) => {
      text += chunk;
    });
    // Closing with the body unread may reset the connection after the answer arrived.
    socket.on('error', (error) => (text ? resolve(text) : reject(error)));
    socket.on('close', () => resolve(text));
  });
}

/**
 * A connection that is opened and then never sends anything.
 * @param {number} port
 * @returns {Promise<{socket: net.Socket, isClosed: () => boolean}>}
 */
function openIdle(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let isClosed = false;
    socket.on('close', () => {
      isClosed = true;
    });
    socket.on('error', () => {});
    socket.once('connect', () => resolve({ socket, isClosed: () => isClosed }));
    socket.once('error', reject);
  });
}

const GET_URLS = JSON.stringify({ kind: 'invoke', command: 'get_urls', args: {} });

describe('quorvane-setup-dev serve', () => {
  /** @type {Awaited<ReturnType<typeof makeSandbox>>} */
  let sandbox;
  /** @type {Awaited<ReturnType<typeof startDevServe>>} */
  let serve;
  /** @type {import('playwright-core').Browser} */
  let browser;

  before(async () => {
    sandbox = await makeSandbox();
    serve = await startDevServe({ env: sandbox.env });
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await serve?.stop();
    await sandbox?.cleanup();
  });

  test('prints a local address that carries a fresh secret', async () => {
    assert.match(serve.address, /^http:\/\/127\.0\.0\.1:\d+\/\?secret=[0-9a-f]{64}$/);
    const other = await startDevServe({ env: sandbox.env });
    try {
      assert.notEqual(other.secret, serve.secret);
    } finally {
      await other.stop();
    }
  });

  test('the embedded page loads whole, as the bundle, and calls commands from Chromium', async () => {
    const page = await browser.newPage();
    /** @type {string[]} */
    const failedLoads = [];
    page.on('response', (r) => r.status() >= 400 && failedLoads.push(`${r.status()} ${r.url()}`));
    page.on('requestfailed', (r) => failedLoads.push(`failed ${r.url()}`));
    // What the page asks for before its first command (sent by its first render).
    /** @type {string[]} */
    const beforeFirstCommand = [];
    let commanded = false;
    page.on('request', (r) => {
      const url = new URL(r.url());
      if (url.pathname === '/ipc' && r.method() === 'POST') commanded = true;
      if (!commanded) beforeFirstCommand.push(url.pathname);
    });
    await page.goto(serve.address);
    await page.waitForFunction(() => document.getElementById('app')?.childElementCount);
    // Every file the page asked for was served from the executable. The event stream stays open,
    // so the network never goes idle: wait for the fonts instead.
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    assert.deepEqual(failedLoads, []);
    // One script and one style sheet, the deployment module and the one face the brand sets text
    // in; no source module and no face the first screen does not use.
    assert.deepEqual(beforeFirstCommand.filter((p) => p !== '/ipc/events').sort(), [
      '/',
      '/assets/fonts/montserrat-variable.woff2',
      '/assets/page.css',
      '/assets/page.js',
      '/assets/shell/deployment.js',
    ]);
    for (const source of ['/assets/main.js', '/assets/transport.js', '/assets/styles/page.css']) {
      assert.equal((await rawRequest(serve.port, { path: source, headers: { Host: `127.0.0.1:${serve.port}` } })).status, 404, source);
    }

    const answers = await page.evaluate(async () => {
      const { invoke, appVersion } = /** @type {any} */ (window).__qvPage.ctx.services;
      const settle = (/** @type {Promise<unknown>} */ p) =>
        p.then(
          (ok) => ({ ok }),
          (error) => ({ error }),
        );
      return {
        version: await appVersion(),
        urls: await invoke('get_urls'),
        unknown: await settle(invoke('launch_rockets')),
      };
    });
    assert.deepEqual(answers, {
      version: projectVersion(),
      urls: {
        site: 'https://127.0.0.1:47801',
        setup: 'https://127.0.0.1:47801/ferramentas.html',
        api: 'https://127.0.0.1:47803/v1',
      },
      // Rejections arrive as their own value: a plain text here.
      unknown: { error: 'command launch_rockets not found' },
    });

    if (process.env.QV_SCREENSHOT_DIR) {
      await page.screenshot({ path: `${process.env.QV_SCREENSHOT_DIR}/dev-serve-chromium.png` });
    }
    await page.close();
  });

  test('the page opens addresses of the patterns and nothing else', async () => {
    const page = await browser.newPage();
    await page.goto(serve.address);
    await page.waitForFunction(() => /** @type {any} */ (window).__qvPage);
    const outcomes = await page.evaluate(async () => {
      const { openUrl } = /** @type {any} */ (window).__qvPage.ctx.services;
      const attempt = (/** @type {string} */ address) =>
        openUrl(address).then(
          () => 'opened',
          (value) => value,
        );
      return {
        site: await attempt('https://127.0.0.1:47801/conta'),
        lookalike: await attempt('https://127.0.0.1:47801.evil.example/'),
        foreign: await attempt('https://evil.example/'),
      };
    });
    assert.deepEqual(outcomes, {
      site: 'opened',
      lookalike: 'endereço não permitido: https://127.0.0.1:47801.evil.example/',
      foreign: 'endereço não permitido: https://evil.example/',
    });
    assert.deepEqual(await sandbox.openedAddresses(), ['https://127.0.0.1:47801/conta']);
    await page.close();
  });

  test("the page's addresses follow the host's own, overrides included", async () => {
    const moved = await startDevServe({ env: { ...sandbox.env, QV_DEV_SITE_URL: 'https://127.0.0.1:41999' } });
    try {
      const page = await browser.newPage();
      await page.goto(moved.address);
      const site = await page.evaluate(async () => {
        const { deployment } = await import('/assets/shell/deployment.js');
        return deployment.siteOrigin;
      });
      assert.equal(site, 'https://127.0.0.1:41999');
      await page.close();
    } finally {
      await moved.stop();
    }
  });

  test('calls without the secret are refused', async () => {
    for (const headers of [{}, { 'X-Quorvane-Secret': 'f'.repeat(64) }, { 'X-Quorvane-Secret': '' }]) {
      const answer = await rawRequest(serve.port, {
        method: 'POST',
        path: '/ipc',
        headers: { Host: `127.0.0.1:${serve.port}`, 'Content-Type': 'application/json', ...headers },
        body: GET_URLS,
      });
      assert.equal(answer.status, 401, JSON.stringify(headers));
      const stream = await rawRequest(serve.port, { path: '/ipc/events', headers });
      assert.equal(stream.status, 401, JSON.stringify(headers));
    }
    // A page opened without the secret in its address cannot run commands either.
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(serve.origin + '/');
    await page.waitForFunction(() => /** @type {any} */ (window).__qvPage);
    const refused = await page.evaluate(async () => {
      const { invoke } = /** @type {any} */ (window).__qvPage.ctx.services;
      return invoke('get_urls').then(
        () => 'answered',
        (value) => value,
      );
    });
    assert.equal(refused, 'falha de comunicação com o aplicativo: 401 missing or wrong secret');
    await context.close();
  });

  test('requests from a foreign Origin or for a foreign Host are refused', async () => {
    const withSecret = { 'X-Quorvane-Secret': serve.secret, 'Content-Type': 'application/json' };
    const own = await rawRequest(serve.port, { method: 'POST', path: '/ipc', headers: withSecret, body: GET_URLS });
    assert.equal(own.status, 200);
    assert.match(own.body, /^\{"ok":\{"site":/);

    const refusals = [
      { headers: { ...withSecret, Origin: 'http://evil.example' }, reason: 'foreign Origin refused' },
      { headers: { ...withSecret, Origin: `http://127.0.0.1:${serve.port + 1}` }, reason: 'foreign Origin refused' },
      { headers: { ...withSecret, Origin: 'null' }, reason: 'foreign Origin refused' },
      { headers: { ...withSecret, Host: `evil.example:${serve.port}` }, reason: 'foreign Host refused' },
      { headers: { ...withSecret, Host: 'evil.example' }, reason: 'foreign Host refused' },
    ];
    for (const { headers, reason } of refusals) {
      for (const request of [
        { method: 'POST', path: '/ipc', body: GET_URLS },
        { method: 'GET', path: '/ipc/events' },
        { method: 'GET', path: '/' },
      ]) {
        const answer = await rawRequest(serve.port, { ...request, headers });
        assert.equal(answer.status, 403, `${request.method} ${request.path} ${JSON.stringify(headers)}`);
        assert.equal(answer.body.trim(), reason);
      }
    }

    // A page of another site that knows the secret still cannot call: the browser asks first
    // (the secret header is not a simple one) and the host refuses the foreign origin.
    const foreign = http.createServer((req, res) => {
      res.setHeader('Content-Type', 'text/html');
      res.end('<!doctype html><title>elsewhere</title>');
    });
    await new Promise((resolve) => foreign.listen(0, '127.0.0.1', () => resolve(undefined)));
    try {
      const address = foreign.address();
      const foreignPort = typeof address === 'object' && address ? address.port : 0;
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${foreignPort}/`);
      const outcome = await page.evaluate(
        async ({ target, secret, body }) => {
          try {
            const response = await fetch(target, {
              method: 'POST',
              headers: { 'X-Quorvane-Secret': secret, 'Content-Type': 'application/json' },
              body,
            });
            return `answered ${response.status}`;
          } catch (failure) {
            return `refused: ${failure}`;
          }
        },
        { target: `${serve.origin}/ipc`, secret: serve.secret, body: GET_URLS },
      );
      assert.match(outcome, /^refused: TypeError/);
      await page.close();
    } finally {
      foreign.close();
    }
  });

  test('a large body is refused before it is read: without the secret, or past the cap', async () => {
    const firstBytes = Buffer.alloc(64 * 1024, 'a');
    const head = (/** @type {Record<string, string>} */ headers, /** @type {number} */ length) =>
      `POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\nContent-Type: application/json\r\n` +
      Object.entries(headers)
        .map(([name, value]) => `${name}: ${value}\r\n`)
        .join('') +
      `Content-Length: ${length}\r\n\r\n`;
    const cases = [
      { name: 'no secret, 400 MB', headers: {}, length: 400 * 1024 * 1024, status: 401 },
      { name: 'wrong secret, 400 MB', headers: { 'X-Quorvane-Secret': 'f'.repeat(64) }, length: 400 * 1024 * 1024, status: 401 },
      { name: 'secret, 400 MB', headers: { 'X-Quorvane-Secret': serve.secret }, length: 400 * 1024 * 1024, status: 413 },
      { name: 'secret, just past 4 MB', headers: { 'X-Quorvane-Secret': serve.secret }, length: 4 * 1024 * 1024 + 1, status: 413 },
      { name: 'foreign Origin, 400 MB', headers: { Origin: 'http://evil.example' }, length: 400 * 1024 * 1024, status: 403 },
    ];
    for (const c of cases) {
      // Only the first 64 KB are ever sent: the answer comes without the rest.
      const answer = await headThenWait(serve.port, head(c.headers, c.length), firstBytes);
      assert.match(answer, new RegExp(`^HTTP/1\\.1 ${c.status} `), c.name);
    }

    // A chunked body declares no length: the cap stops it while it is read, so it is refused
    // once it passes 4 MB, not read whole.
    const chunked =
      `POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\nContent-Type: application/json\r\n` +
      `X-Quorvane-Secret: ${serve.secret}\r\nTransfer-Encoding: chunked\r\n\r\n`;
    const chunk = Buffer.concat([Buffer.from(`${firstBytes.length.toString(16)}\r\n`), firstBytes, Buffer.from('\r\n')]);
    const eightMegabytes = Buffer.concat(Array.from({ length: 128 }, () => chunk));
    const refusedChunks = await headThenWait(serve.port, chunked, eightMegabytes);
    assert.match(refusedChunks, /^HTTP\/1\.1 413 /);

    // A body within the cap is still read and answered.
    const padded = JSON.stringify({ kind: 'invoke', command: 'get_urls', args: { pad: 'x'.repeat(3 * 1024 * 1024) } });
    const own = await rawRequest(serve.port, {
      method: 'POST',
      path: '/ipc',
      headers: { 'X-Quorvane-Secret': serve.secret, 'Content-Type': 'application/json' },
      body: padded,
    });
    assert.equal(own.status, 200);
  });

  test('connections that send nothing do not hold up a call', async () => {
    // Twice as many as the workers the server once shared between all its connections.
    const idle = await Promise.all(Array.from({ length: 128 }, () => openIdle(serve.port)));
    try {
      const call = await rawRequest(serve.port, {
        method: 'POST',
        path: '/ipc',
        headers: { 'X-Quorvane-Secret': serve.secret, 'Content-Type': 'application/json' },
        body: GET_URLS,
      });
      assert.equal(call.status, 200);
      // Answered while every idle connection was still open: none had to give way first.
      assert.equal(idle.filter((connection) => connection.isClosed()).length, 0);
    } finally {
      for (const connection of idle) connection.socket.destroy();
    }
  });
});
