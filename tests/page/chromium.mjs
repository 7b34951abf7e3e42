// Debian's chromium, headless, through playwright-core (no downloaded browser).
import { chromium } from 'playwright-core';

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
export async function launchChromium({ env, scrollbars = 'hidden' } = {}) {
  const browser = await chromium.launch({
    executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
    args: CHROMIUM_FLAGS,
    timeout: PAGE_WAIT_LIMIT_MS,
    ...(scrollbars === 'drawn' ? { ignoreDefaultArgs: ['--hide-scrollbars'] } : {}),
    ...(env ? { env } : {}),
  });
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
