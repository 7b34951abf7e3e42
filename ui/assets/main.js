// Start-up: the brand, the native side, the page.
import { makePageBrand } from './shell/brand.js';
import { deployment } from './shell/deployment.js';
import { detectAll } from './model/detection.js';
import { checkStoredKey, checkStoredKeyIfDue } from './model/key-checks.js';
import { logFailure } from './shell/errors.js';
import { Page } from './shell/page.js';
import { initialPageState } from './shell/state.js';
import { Store } from './shell/store.js';
import { screens } from './screens.js';
import * as transport from './transport.js';

/**
 * Text waits for the faces it is set in rather than showing a fallback first. The brand layer sets
 * every text in Montserrat (one variable face, preloaded by index.html); the base theme's Inter and
 * Fraunces stay declared but unused, so nothing waits for them and they are never fetched.
 */
function fontsReady() {
  const faces = ['400 14px Montserrat', '800 14px Montserrat'];
  return Promise.all(faces.map((face) => document.fonts.load(face).catch(() => []))).then(() => undefined);
}

/**
 * Writes to the clipboard; where the web view offers no clipboard API (pages not served from a
 * secure origin), a selected text area and the copy command do the same.
 * @param {string} text
 */
async function writeClipboard(text) {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // Fall through to the copy command.
    }
  }
  const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  area.select();
  const copied = document.execCommand('copy');
  area.remove();
  previous?.focus({ preventScroll: true });
  if (!copied) throw new Error('clipboard unavailable');
}

/**
 * Puts each command's first call on the page's timeline (`first-call:<command>`), so start-up can
 * be measured inside the page from navigation start to its first command.
 * @param {(command: string, args?: Record<string, unknown>) => Promise<any>} invoke
 */
function markingFirstCalls(invoke) {
  const called = new Set();
  return (/** @type {string} */ command, /** @type {Record<string, unknown> | undefined} */ args) => {
    if (!called.has(command)) {
      called.add(command);
      performance.mark(`first-call:${command}`);
    }
    return invoke(command, args);
  };
}

async function main() {
  const brand = makePageBrand(deployment);
  /** @type {import('./shell/context.js').PageContext} */
  const ctx = {
    store: new Store(initialPageState(brand.toolIds)),
    services: {
      invoke: markingFirstCalls(transport.invoke),
      listen: transport.listen,
      openUrl: transport.openUrl,
      appVersion: transport.appVersion,
      writeClipboard,
      storage: window.localStorage,
    },
    brand,
    now: () => Date.now(),
    log: (text, error) => logFailure(text, error),
    setTimer: (fn, ms) => window.setTimeout(fn, ms),
    diskChecks: new Map(),
  };
  const root = document.getElementById('app');
  if (!root) return;
  // The faces load while the page is put together; the first render waits for them.
  const fonts = fontsReady();
  const page = new Page(ctx, root, screens, { detectAll, checkStoredKey, checkStoredKeyIfDue });
  await fonts;
  // Lets tests and benchmarks reach the running page.
  /** @type {any} */ (window).__qvPage = page;
  await page.start();
}

void main();
