// Fixed values every screen shares.

export const PROGRESS_EVENT = 'setup-progress';

/** @typedef {'pt-BR' | 'en' | 'es'} Language */

/** Menu order; the first is the default. @type {readonly Language[]} */
export const LANGUAGES = Object.freeze(/** @type {Language[]} */ (['pt-BR', 'en', 'es']));
export const DEFAULT_LANGUAGE = /** @type {Language} */ ('pt-BR');

export const UiTimings = Object.freeze({
  copiedFeedbackMs: 2000,
  elapsedTickMs: 1000,
  focusDelayMs: 30,
  accountRecheckMs: 300000,
  openFeedbackMs: 4000,
  diskKeyRecheckMs: 60000,
});

export const KEY_PREFIX = 'sk-';

export const OpenCommands = Object.freeze({
  claudeCli: 'claude',
  codexCli: 'codex --profile vantrel',
});

export const WINDOWS_APPS_SETTINGS = 'ms-settings:appsfeatures';
