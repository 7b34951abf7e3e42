// The stored key as last checked: changed only through account events, and the rules that say
// when a key is due for another check.
import { UiTimings } from '../shell/constants.js';

/** @typedef {import('../shell/state.js').AccountState} AccountState */
/** @typedef {import('../shell/state.js').AccountStatus} AccountStatus */
/** @typedef {import('../shell/state.js').DiskKeyCheck} DiskKeyCheck */

/**
 * @typedef {{ type: 'verifying' }
 *   | { type: 'verified', status: AccountStatus, masked: string | null, at: number }
 *   | { type: 'unreadable', at: number }
 *   | { type: 'key_saved', masked: string }
 *   | { type: 'signed_out' }
 *   | { type: 'probe_outcome', outcome: 'ok' | 'trial_ended' | 'rejected', at: number }} AccountEvent
 */

/**
 * @param {AccountState} account
 * @param {AccountEvent} event
 * @returns {AccountState}
 */
export function applyAccountEvent(account, event) {
  switch (event.type) {
    case 'verifying':
      return account.masked ? { ...account, status: 'checking' } : account;
    case 'verified':
      return {
        status: event.status,
        masked: event.status === 'none' ? null : event.masked,
        checkedAt: event.at,
      };
    case 'unreadable':
      return { status: 'unreadable', masked: account.masked, checkedAt: event.at };
    case 'key_saved':
      return { status: 'checking', masked: event.masked, checkedAt: null };
    case 'signed_out':
      return { status: 'none', masked: null, checkedAt: null };
    case 'probe_outcome':
      return account.masked ? { status: event.outcome, masked: account.masked, checkedAt: event.at } : account;
  }
}

/**
 * @param {AccountState} account
 * @param {number} now milliseconds
 */
export function storedKeyDue(account, now) {
  if (account.status === 'checking') return false;
  return account.checkedAt === null || now - account.checkedAt >= UiTimings.accountRecheckMs;
}

/**
 * @param {DiskKeyCheck} check
 * @param {string | null} recordedMasked the key detection last reported for the tool
 * @param {number} now milliseconds
 */
export function diskKeyDue(check, recordedMasked, now) {
  return (
    check.verdict === 'unknown' || check.masked !== recordedMasked || check.checkedAt === null || now - check.checkedAt >= UiTimings.diskKeyRecheckMs
  );
}

/**
 * The verdict a `probe_disk_key` status is stored as.
 * @param {string} status
 * @returns {import('../shell/state.js').DiskVerdict}
 */
export function diskVerdictFromStatus(status) {
  if (status === 'ok' || status === 'trial_ended' || status === 'rejected') return status;
  return 'offline';
}
