// What every page operation works with: the state, the native side, the brand and the clock.

/**
 * @typedef {object} Services
 * @property {(command: string, args?: Record<string, unknown>) => Promise<any>} invoke
 * @property {(event: string, handler: (payload: any) => void) => (() => void) | Promise<() => void>} listen
 * @property {(address: string) => Promise<unknown>} openUrl
 * @property {() => Promise<string>} appVersion
 * @property {(text: string) => Promise<void>} writeClipboard
 * @property {Pick<Storage, 'getItem' | 'setItem'>} storage
 */

/**
 * @typedef {object} PageContext
 * @property {import('./store.js').Store} store
 * @property {Services} services
 * @property {import('./brand.js').PageBrandProfile} brand
 * @property {() => number} now
 * @property {(text: string, error?: unknown) => void} log
 * @property {(fn: () => void, ms: number) => unknown} setTimer
 * @property {Map<string, Promise<void>>} diskChecks running checks of keys written in tools
 */

export {};
