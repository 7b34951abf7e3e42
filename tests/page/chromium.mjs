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
 * @param {{ env?: NodeJS.ProcessEnv }} [options]
 * @returns {Promise<import('playwright-core').Browser>}
 */
export function launchChromium({ env } = {}) {
  return chromium.launch({
    executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
    args: CHROMIUM_FLAGS,
    timeout: 60000,
    ...(env ? { env } : {}),
  });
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
