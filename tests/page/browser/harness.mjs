// Runs the page in headless Chromium with its files served from the source tree and the native
// side replaced by a scripted double, so that screens can be driven answer by answer.
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../chromium.mjs';
import { STAND_IN_APP_VERSION } from '../native-stand-in.mjs';

const UI_DIR = fileURLToPath(new URL('../../../ui/', import.meta.url));
export const ORIGIN = 'http://page.test';
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

export const DEPLOYMENT = {
  siteOrigin: 'https://127.0.0.1:47801',
  whatsappOrigin: 'https://wa.me',
  supportPhone: '5511940028922',
  gatewayHost: '127.0.0.1',
};

const DEPLOYMENT_MODULE = `export const deployment = Object.freeze(${JSON.stringify(DEPLOYMENT)});\n`;

// The double: every call is recorded with what the screen showed at that moment; answers come
// from `window.__qvScript` (a function per command) or wait until the test releases them.
const DOUBLE_TRANSPORT = `
const double = window.__qvDouble;
export function invoke(command, args = {}) { return double.invoke(command, args); }
export function listen(event, handler) { return double.listen(event, handler); }
export function openUrl(address) { return double.invoke('__open_url', { address }); }
export function appVersion() { return Promise.resolve(${JSON.stringify(STAND_IN_APP_VERSION)}); }
`;

/**
 * One file of the page: the source tree's, except the transport (a double) and the deployment
 * values (fixed local ones).
 */
export async function pageFile(path, transportModule) {
  const js = TYPES['.js'];
  if (path === '/assets/transport.js') return { status: 200, body: transportModule, contentType: js };
  if (path === '/assets/shell/deployment.js') return { status: 200, body: DEPLOYMENT_MODULE, contentType: js };
  const relative = normalize(path === '/' ? 'index.html' : path.slice(1));
  if (relative.startsWith('..')) return { status: 404, body: 'not found', contentType: TYPES['.txt'] };
  try {
    const body = await readFile(join(UI_DIR, relative));
    return { status: 200, body, contentType: TYPES[extname(relative)] ?? 'application/octet-stream' };
  } catch {
    return { status: 404, body: 'not found', contentType: TYPES['.txt'] };
  }
}

/** A transport whose every command answers at once from a fixed table (command → result). */
export function fixedTransport(answers) {
  return `
const answers = ${JSON.stringify(answers)};
export function invoke(command, args = {}) {
  const answer = answers[command];
  const value = answer && typeof answer === 'object' && 'perTarget' in answer ? answer.perTarget[args.id] : answer;
  return value === undefined ? Promise.reject('command ' + command + ' not found') : Promise.resolve(value);
}
export function listen() { return () => {}; }
export function openUrl() { return Promise.resolve(); }
export function appVersion() { return Promise.resolve(${JSON.stringify(STAND_IN_APP_VERSION)}); }
`;
}

function installDouble(script) {
  const calls = [];
  const held = [];
  const handlers = new Map();
  window.__qvCalls = calls;
  window.__qvHeld = held;
  window.__qvDouble = {
    invoke(command, args) {
      calls.push({ command, args, rendered: document.querySelector('.grid') !== null });
      const rule = script[command];
      // A command without a rule is answered as the native side answers one it lacks.
      if (rule === undefined || rule === 'missing') return Promise.reject(`command ${command} not found`);
      if (rule === 'hold') return new Promise((resolve, reject) => held.push({ command, args, resolve, reject }));
      if (rule && typeof rule === 'object' && 'reject' in rule) return Promise.reject(rule.reject);
      const value = rule && typeof rule === 'object' && 'perTarget' in rule ? rule.perTarget[args.id] : rule?.resolve;
      if (value && typeof value === 'object' && 'reject' in value) return Promise.reject(value.reject);
      return Promise.resolve(value);
    },
    listen(event, handler) {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
  };
  // Changes how a command answers from now on.
  window.__qvSetRule = (command, rule) => {
    script[command] = rule;
  };
  // Delivers a native event to the page, as the host would.
  window.__qvEmit = (event, payload) => handlers.get(event)?.(payload);
  // Answers a held call: the first one of that command (and target, when given).
  window.__qvRelease = (command, outcome, id) => {
    const at = held.findIndex((h) => h.command === command && (id === undefined || h.args.id === id));
    if (at < 0) throw new Error(`no held call of ${command} ${id ?? ''}`);
    const [call] = held.splice(at, 1);
    if ('reject' in outcome) call.reject(outcome.reject);
    else call.resolve(outcome.resolve);
  };
}

/**
 * Chromium as every page suite starts it, with the same limit on its waits.
 * @param {{ scrollbars?: 'hidden' | 'drawn' }} [options] drawn: scrollbars take room, as classic ones
 */
export function launch({ scrollbars } = {}) {
  return launchChromium({ scrollbars });
}

/**
 * How wide a scrollbar is, in a browser launched with scrollbars drawn: none takes room beside the
 * content (overlay scrollbars, as WebKitGTK's), or as much as WebView2's classic ones at 100 %.
 */
export const SCROLLBARS = /** @type {const} */ ({ overlay: 0, classic: 17 });

/**
 * In the page: gives every scrollbar this width, drawn as a grey thumb on a light track, or
 * (null) leaves them to the browser; answers how much room one now takes (the width, unless the
 * browser hides its scrollbars). Scroll areas already laid out may keep their old scrollbars in
 * WebKit until they are drawn anew.
 * @param {number | null} px
 */
export function giveScrollbars(px) {
  let style = document.getElementById('test-scrollbars');
  if (!style) {
    style = document.createElement('style');
    style.id = 'test-scrollbars';
    document.head.append(style);
  }
  style.textContent =
    px === null
      ? ''
      : `
    ::-webkit-scrollbar { width: ${px}px; height: ${px}px; background: #f0f0f0; }
    ::-webkit-scrollbar-thumb { background: #b8b8b8; border: 4px solid #f0f0f0; border-radius: 8px; }`;
  const probe = document.createElement('div');
  probe.style.cssText = 'position: absolute; visibility: hidden; width: 100px; height: 100px; overflow: scroll';
  document.body.append(probe);
  const taken = probe.offsetWidth - probe.clientWidth;
  probe.remove();
  return taken;
}

/** giveScrollbars in a Playwright page. */
export const setScrollbarWidth = (page, width) => page.evaluate(giveScrollbars, width);

/**
 * Opens the page with a scripted native side.
 * script: command → 'hold' | 'missing' | { resolve } | { reject } | { perTarget: { id: value | { reject } } }
 */
export async function openPage(browser, { script = {}, language, reducedMotion = 'no-preference' } = {}) {
  // Tests run snippets inside the page, which the page's own content policy would refuse.
  const context = await browser.newContext({ viewport: { width: 960, height: 600 }, reducedMotion, bypassCSP: true });
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (message) => {
    if (message.type() === 'error') consoleLines.push(message.text());
  });
  page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));
  await page.addInitScript(installDouble, script);
  if (language !== undefined) {
    await page.addInitScript((value) => localStorage.setItem('quorvane-setup.language', value), language);
  }
  await page.route(`${ORIGIN}/**`, async (route) => {
    const { status, body, contentType } = await pageFile(new URL(route.request().url()).pathname, DOUBLE_TRANSPORT);
    return route.fulfill({ status, body, contentType });
  });
  await page.goto(`${ORIGIN}/`);
  await page.waitForSelector('.screen');
  return { page, context, consoleLines };
}

/** What detection answers for a tool: not installed, installed as it came, configured by this app. */
export const MISSING = { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
export const INSTALLED = { install: 'installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
export const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd', incomplete_reason: null };
/** What the stored key's status answers: a key, or none. */
export const KEY_OK = { resolve: { status: 'ok', key_masked: 'sk-****abcd' } };
export const NO_KEY = { resolve: { status: 'none', key_masked: null } };

/** Goes to a route as the page's own navigation does. */
export const goTo = (page, route) => page.evaluate((r) => window.__qvPage.navigate(r), route);
/** The addresses the page asked the browser to open, in order. */
export const opened = (page) => page.evaluate(() => window.__qvCalls.filter((c) => c.command === '__open_url').map((c) => c.args.address));

export const calls = (page) => page.evaluate(() => window.__qvCalls.map(({ command, args, rendered }) => ({ command, args, rendered })));
export const setRule = (page, command, rule) => page.evaluate(([c, r]) => window.__qvSetRule(c, r), [command, rule]);
export const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__qvEmit(e, p), [event, payload]);
export const release = (page, command, outcome, id) =>
  page.evaluate(([c, o, i]) => window.__qvRelease(c, o, i ?? undefined), [command, outcome, id ?? null]);

/** The texts a tool card shows: status line, main button, its state and the link. */
export async function cardTexts(page, id) {
  return page.locator(`.card[data-target="${id}"]`).evaluate((card) => ({
    status: card.querySelector('.card__status')?.textContent ?? '',
    action: card.querySelector('.btn')?.textContent ?? '',
    disabled: card.querySelector('.btn')?.disabled ?? null,
    link: card.querySelector('.card__link')?.textContent ?? null,
  }));
}

export async function accountTexts(page) {
  return page.locator('.card--account').evaluate((card) => ({
    title: card.querySelector('.card__title')?.textContent ?? '',
    status: card.querySelector('.card__status')?.textContent ?? '',
    action: card.querySelector('.btn')?.textContent ?? '',
    disabled: card.querySelector('.btn')?.disabled ?? null,
    link: card.querySelector('.card__link')?.textContent ?? null,
    ink: card.classList.contains('card--ink'),
  }));
}

const AXE_SOURCE = readFile(fileURLToPath(new URL('../../../node_modules/axe-core/axe.min.js', import.meta.url)), 'utf8');

/** Waits until every animation that ends has ended (looping ones, such as progress, never do). */
export async function settleAnimations(page) {
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)
        .map((a) => a.finished.catch(() => undefined)),
    ),
  );
}

/** Waits for two frames, so what the last change laid out has been painted. */
export const nextFrames = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

/** Serious and critical accessibility findings on the page as it is now. */
export async function axeFindings(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: await AXE_SOURCE });
  // A screen that is still entering is drawn half transparent: its contrast is only judged once the
  // entry has ended.
  await settleAnimations(page);
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

export const WJ = '\u2060';
