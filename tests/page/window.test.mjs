// The desktop window under Xvfb, driven through WebKitWebDriver.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { startMarked, waitUntil, withinLimit } from './processes.mjs';
import { makeSandbox, projectVersion } from './sandbox.mjs';
import { openWindow, windowBinary, xWindows } from './window-host.mjs';

const SITE = 'https://127.0.0.1:47801';

/**
 * Starts the window without automation; `ended` resolves with its exit code and what it printed
 * on stderr, and `stop` ends it with everything it started.
 * @param {NodeJS.ProcessEnv} env
 */
function startPlainWindow(env) {
  const window = startMarked(windowBinary(), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  window.child.stderr?.on('data', (chunk) => {
    stderr += chunk;
  });
  const ended = window.exited.then((code) => ({ code, stderr }));
  return { ended, stop: window.stop };
}

// Calls into the page's transport from WebDriver: the running page's own instance.
const CALL_TRANSPORT = `
  const [what, argument] = arguments;
  const done = arguments[arguments.length - 1];
  const services = window.__qvPage?.ctx.services;
  if (!services) return done({ error: 'the page has not started' });
  const settle = (p) => p.then((ok) => ({ ok }), (error) => ({ error }));
  if (what === 'invoke') return settle(services.invoke(argument)).then(done);
  if (what === 'openUrl') return settle(services.openUrl(argument)).then(done);
  if (what === 'appVersion') return settle(services.appVersion()).then(done);
  done({ error: 'unknown' });
`;

describe('the quorvane-setup window', () => {
  /** @type {Awaited<ReturnType<typeof makeSandbox>>} */
  let sandbox;
  /** @type {Awaited<ReturnType<typeof openWindow>>} */
  let window;

  before(async () => {
    sandbox = await makeSandbox();
    window = await openWindow(sandbox.env);
    // The page has started once its root holds the first screen.
    await waitUntil(
      () => window.session.execute('return document.getElementById("app")?.childElementCount ?? 0'),
      'the page to show its first screen',
    );
  });
  after(async () => {
    await window?.close();
    await sandbox?.cleanup();
  });

  test('shows the page from memory and calls commands through the bridge', async () => {
    const { session } = window;
    assert.equal(await session.send('GET', '/url'), 'quorvane://app/index.html');
    assert.equal(await session.send('GET', '/title'), 'Quorvane Setup');
    assert.deepEqual(await session.executeAsync(CALL_TRANSPORT, ['invoke', 'get_urls']), {
      ok: { site: SITE, setup: `${SITE}/ferramentas.html`, api: 'https://127.0.0.1:47803/v1' },
    });
    assert.deepEqual(await session.executeAsync(CALL_TRANSPORT, ['appVersion']), { ok: projectVersion() });
    assert.deepEqual(await session.executeAsync(CALL_TRANSPORT, ['invoke', 'launch_rockets']), {
      error: 'command launch_rockets not found',
    });
    // The page's language preference lives in the web view's local storage.
    assert.equal(await session.execute('localStorage.setItem("qv-probe", "pt-BR"); return localStorage.getItem("qv-probe")'), 'pt-BR');
    if (process.env.QV_SCREENSHOT_DIR) {
      await writeFile(`${process.env.QV_SCREENSHOT_DIR}/window.png`, await session.screenshot());
    }
  });

  test('opens at 960 x 600 with the app icon and cannot be made smaller than 800 x 520', async () => {
    const [shown] = await xWindows(window.display, 'Quorvane Setup');
    assert.ok(shown, 'no window titled "Quorvane Setup"');
    assert.equal(shown.width, 960);
    assert.equal(shown.height, 600);
    assert.deepEqual(shown.minimum, { width: 800, height: 520 });
    // The brand mark in the sizes a desktop asks for (GDK leaves out the 256 px image when the
    // property would pass the X server's request size).
    assert.deepEqual(shown.icons.slice(0, 5), ['16x16', '24x24', '32x32', '48x48', '64x64']);

    const { session } = window;
    const small = await session.setWindowRect({ width: 640, height: 400 });
    assert.deepEqual([small.width, small.height], [800, 520]);
    const large = await session.setWindowRect({ width: 1100, height: 700 });
    assert.deepEqual([large.width, large.height], [1100, 700]);
  });

  test('opens only addresses of the patterns, from calls and from links', async () => {
    const { session } = window;
    const refused = ['https://evil.example/', `${SITE}.evil.example/`, `https://user@127.0.0.1:47801/`, 'file:///etc/passwd'];
    for (const address of refused) {
      assert.deepEqual(await session.executeAsync(CALL_TRANSPORT, ['openUrl', address]), {
        error: `endereço não permitido: ${address}`,
      });
    }
    assert.deepEqual(await session.executeAsync(CALL_TRANSPORT, ['openUrl', `${SITE}/conta`]), { ok: null });
    assert.deepEqual(await session.executeAsync(CALL_TRANSPORT, ['openUrl', 'ms-settings:appsfeatures']), { ok: null });

    // Links that open a new window go to the browser when allowed, and nowhere otherwise; the
    // page itself never navigates away.
    await session.execute(`
      for (const [id, href] of [['allowed', '${SITE}/ajuda'], ['foreign', 'https://evil.example/ajuda']]) {
        const link = document.createElement('a');
        link.id = id; link.href = href; link.target = '_blank'; link.textContent = id;
        link.style.cssText = 'position:fixed;top:' + (id === 'allowed' ? 10 : 40) + 'px;left:10px;z-index:99999';
        document.body.append(link);
      }`);
    await session.click(await session.findElement('#allowed'));
    await session.click(await session.findElement('#foreign'));
    await waitUntil(async () => (await sandbox.openedAddresses()).length >= 3, 'three addresses opened', { every: 50 });
    assert.deepEqual(await sandbox.openedAddresses(), [`${SITE}/conta`, 'ms-settings:appsfeatures', `${SITE}/ajuda`]);
    assert.equal(await session.send('GET', '/url'), 'quorvane://app/index.html');
  });

  test('the page connects nowhere but its own origin', async () => {
    const outcome = await window.session.executeAsync(`
      const done = arguments[0];
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      fetch('${SITE}/').then(() => 'connected', (e) => e.name).then((result) =>
        setTimeout(() => done({ result, violations }), 100));
    `);
    // Refused by the policy (reported once per policy that applies: the header and the page's own).
    assert.equal(outcome.result, 'TypeError');
    assert.ok(outcome.violations.length > 0);
    assert.deepEqual(new Set(outcome.violations), new Set(['connect-src']));
  });

  test('a second copy opens a second, independent window', async () => {
    const env = { ...sandbox.env, DISPLAY: window.display };
    const second = startPlainWindow(env);
    try {
      // A loaded machine may take a while to show a second web view; the wait ends when it does,
      // or when the second copy ends instead.
      let ended = null;
      second.ended.then((outcome) => (ended = outcome));
      await waitUntil(async () => ended !== null || (await xWindows(window.display, 'Quorvane Setup')).length >= 2, 'a second window');
      assert.equal(ended, null, `the second copy ended instead of opening a window: ${JSON.stringify(ended)}`);
      assert.equal((await xWindows(window.display, 'Quorvane Setup')).length, 2);
      // The first window still answers.
      assert.deepEqual(await window.session.executeAsync(CALL_TRANSPORT, ['appVersion']), { ok: projectVersion() });
    } finally {
      await second.stop();
    }
  });
});

describe('a window that cannot start', () => {
  test('reports why on stderr, shows nothing and fails', async () => {
    const sandbox = await makeSandbox();
    try {
      const noDisplay = { ...sandbox.env };
      delete noDisplay.DISPLAY;
      delete noDisplay.WAYLAND_DISPLAY;
      for (const env of [noDisplay, { ...noDisplay, DISPLAY: ':65000' }]) {
        const attempt = startPlainWindow(env);
        const outcome = await withinLimit(attempt.ended, 'the window to end without a display').finally(attempt.stop);
        assert.equal(outcome.code, 1);
        assert.match(outcome.stderr, /^error while running Quorvane Setup: cannot open the display/m);
      }
    } finally {
      await sandbox.cleanup();
    }
  });
});
