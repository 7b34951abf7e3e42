// The account screen's record and the one function that moves it: every change of its pane, its
// removal rows and its found-key message goes through `advanceAccountScreen`, which also refuses
// events that make no sense in the pane shown (a second press that a repaint has not yet removed).
import { advanceRemoval, emptyRemoval } from './remove-all.js';

/** @typedef {import('../shell/errors.js').Warning} Warning */

/**
 * @typedef {{ name: 'main' }
 *   | { name: 'remove_all' }
 *   | { name: 'sign_out_confirm' }
 *   | { name: 'sign_out_running' }
 *   | { name: 'sign_out_error', remove: boolean, error: string }} Mode
 */

/**
 * @typedef {object} AccountScreenState
 * @property {Mode} mode the pane shown
 * @property {import('./remove-all.js').Removal} removal
 * @property {Warning | null} adoptError why the key found in a tool was not taken
 */

/**
 * @typedef {{ type: 'back' }
 *   | { type: 'sign_out_asked' }
 *   | { type: 'sign_out_started' }
 *   | { type: 'sign_out_failed', remove: boolean, error: string }
 *   | { type: 'removal_started', fresh: boolean }
 *   | { type: 'adopt_started' }
 *   | { type: 'adopt_failed', error: Warning }
 *   | import('./remove-all.js').RemovalEvent} AccountScreenEvent
 */

/**
 * The panes an event may come from; events not listed may come in any pane.
 * @type {Partial<Record<AccountScreenEvent['type'], readonly Mode['name'][]>>}
 */
export const ACCOUNT_ALLOWED_FROM = Object.freeze({
  back: ['remove_all', 'sign_out_confirm', 'sign_out_error'],
  sign_out_asked: ['main'],
  sign_out_started: ['sign_out_confirm', 'sign_out_error'],
  sign_out_failed: ['sign_out_running'],
  removal_started: ['main', 'remove_all'],
});

/** @returns {AccountScreenState} */
export function initialAccountScreen() {
  return { mode: { name: 'main' }, removal: emptyRemoval(), adoptError: null };
}

/**
 * The state after an event; the same object when the event does not apply.
 * @param {AccountScreenState} s
 * @param {AccountScreenEvent} e
 * @returns {AccountScreenState}
 */
export function advanceAccountScreen(s, e) {
  const allowed = ACCOUNT_ALLOWED_FROM[e.type];
  if (allowed && !allowed.includes(s.mode.name)) return s;
  switch (e.type) {
    case 'back':
      return { ...s, mode: { name: 'main' } };
    case 'sign_out_asked':
      return { ...s, mode: { name: 'sign_out_confirm' } };
    case 'sign_out_started':
      return { ...s, mode: { name: 'sign_out_running' } };
    case 'sign_out_failed':
      return { ...s, mode: { name: 'sign_out_error', remove: e.remove, error: e.error } };
    case 'removal_started':
      // A new run over every tool starts with no rows; a retry keeps the other rows' outcomes.
      return { ...s, mode: { name: 'remove_all' }, removal: e.fresh ? emptyRemoval() : s.removal };
    case 'adopt_started':
      return s.adoptError === null ? s : { ...s, adoptError: null };
    case 'adopt_failed':
      return { ...s, adoptError: e.error };
    case 'row_started':
    case 'row_removed':
    case 'row_failed':
      return { ...s, removal: advanceRemoval(s.removal, e) };
  }
}
