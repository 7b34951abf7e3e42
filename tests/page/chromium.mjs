// Debian's chromium, headless, through playwright-core (no downloaded browser), with a home of its
// own: its crash reporter's settings and GTK's dconf cache never land in the user's.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { chromium } from 'playwright-core';

import { endMarked, withMark } from './processes.mjs';

export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
];

/**
 * How long a wait in the page (a selector, a locator, a function) may take. The waits end when
 * what they wait for happens; this is only the last resort against a hang, far above what a busy
 * machine needs.
 */
export const PAGE_WAIT_LIMIT_MS = 180_000;

/**
 * scrollbars: 'hidden' (Playwright's headless default: they take no room, as overlay scrollbars)
 * or 'drawn' (classic scrollbars that take room beside the content, as WebView2 draws them).
 * @param {{ env?: NodeJS.ProcessEnv, scrollbars?: 'hidden' | 'drawn' }} [options]
 * @returns {Promise<import('playwright-core').Browser>}
 */
export async function launchChromium({ env = process.env, scrollbars = 'hidden' } = {}) {
  const home = await mkdtemp(path.join(tmpdir(), 'qv-chromium-home-'));
  const folders = { HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache') };
  const { mark, env: marked } = withMark(env);
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
      args: CHROMIUM_FLAGS,
      timeout: PAGE_WAIT_LIMIT_MS,
      ...(scrollbars === 'drawn' ? { ignoreDefaultArgs: ['--hide-scrollbars'] } : {}),
      env: { ...marked, ...folders },
    });
  } catch (error) {
    await endMarked(mark, 'the browser');
    await rm(home, { recursive: true, force: true });
    throw error;
  }
  // The home goes once every process of the browser has ended.
  const close = browser.close.bind(browser);
  browser.close = async (options) => {
    try {
      await close(options);
    } finally {
      await endMarked(mark, 'the browser');
      await rm(home, { recursive: true, force: true });
    }
  };
  // Every context (newPage makes one too) waits with the same limit.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(PAGE_WAIT_LIMIT_MS);
    return context;
  };
  return browser;
}

/**
 * The environment for a browser inside a private D-Bus session: without the session bus, so that it
 * starts no accessibility bus there that would outlive the test and hold its output open.
 */
export function withoutSessionBus(env = process.env) {
  const copy = { ...env };
  delete copy.DBUS_SESSION_BUS_ADDRESS;
  return copy;
}
