// Shared pieces for the page's logic tests: a brand, a scripted native side and a page context.
import { makePageBrand } from '../../../ui/assets/shell/brand.js';
import { Store } from '../../../ui/assets/shell/store.js';
import { initialPageState } from '../../../ui/assets/shell/state.js';
import { STAND_IN_APP_VERSION } from '../native-stand-in.mjs';

export const brand = makePageBrand({
  siteOrigin: 'https://site.test',
  whatsappOrigin: 'https://wa.me',
  supportPhone: '5511999990000',
  gatewayHost: 'gateway.test',
});

/**
 * A native side whose answers are scripted per command: a function of the arguments that
 * returns the result or throws the rejection. Every call is recorded.
 */
export function scriptedServices(script) {
  const calls = [];
  const pending = [];
  return {
    calls,
    pending,
    invoke(command, args = {}) {
      calls.push({ command, args });
      const answer = script[command];
      if (answer === undefined) return Promise.reject({ kind: 'unknown', message: `no script for ${command}` });
      if (answer === 'hold') {
        return new Promise((resolve, reject) => pending.push({ command, args, resolve, reject }));
      }
      try {
        return Promise.resolve(answer(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen: () => () => {},
    openUrl: async () => {},
    appVersion: async () => STAND_IN_APP_VERSION,
    writeClipboard: async () => {},
    storage: { getItem: () => null, setItem: () => {} },
  };
}

export function makeContext(script, { now = 1_000_000 } = {}) {
  const services = scriptedServices(script);
  const clock = { now };
  const timers = [];
  const logged = [];
  const ctx = {
    store: new Store(initialPageState(brand.toolIds)),
    services,
    brand,
    now: () => clock.now,
    log: (text, error) => logged.push({ text, error }),
    setTimer: (fn, ms) => timers.push({ fn, ms }),
    diskChecks: new Map(),
  };
  return { ctx, services, clock, timers, logged };
}

/** Lets every queued promise callback run. */
export const settle = () => new Promise((resolve) => setImmediate(resolve));
