// What a tool card shows: one status line and one main action, decided by the first rule that
// applies to the tool's status, the stored key's access, the opening state and the written key.
import { diskKeyJudged, isConfiguredByUs } from '../shell/state.js';

/** @typedef {import('../shell/glyphs.js').Glyph} Glyph */
/** @typedef {'plain' | 'ok' | 'error'} Tone */
/** @typedef {'wait' | 'retry' | 'get_key' | 'paste' | 'fix_key' | 'subscribe' | 'open_detail' | 'manage' | 'open' | 'open_error'} CardIntent */

/**
 * @typedef {object} CardModel
 * @property {Glyph} glyph
 * @property {Tone} tone
 * @property {string} statusKey
 * @property {string} actionKey
 * @property {CardIntent} intent
 * @property {{ key: string, intent: CardIntent } | null} link
 * @property {boolean} disabled
 */

/**
 * @typedef {object} CardInputs
 * @property {import('../shell/state.js').ToolStatus} status
 * @property {import('../shell/state.js').KeyAccess} access
 * @property {import('../shell/state.js').OpenState} open
 * @property {import('../shell/state.js').DiskVerdict} verdict
 */

const MANAGE = Object.freeze({ key: 'action.manage', intent: /** @type {CardIntent} */ ('manage') });
// Beside the sign-up, for whoever already has a key: it leads to pasting it, then back here.
const PASTE = Object.freeze({ key: 'card.account.link.paste', intent: /** @type {CardIntent} */ ('paste') });

/**
 * @param {Glyph} glyph @param {Tone} tone @param {string} statusKey @param {string} actionKey
 * @param {CardIntent} intent @param {CardModel['link']} link @param {boolean} [disabled]
 * @returns {CardModel}
 */
function card(glyph, tone, statusKey, actionKey, intent, link, disabled = false) {
  return { glyph, tone, statusKey, actionKey, intent, link, disabled };
}

const WAITING = card('dotted', 'plain', 'status.checking', 'action.wait', 'wait', null, true);

/**
 * @param {CardInputs} inputs
 * @returns {CardModel}
 */
export function toolCardModel({ status, access, open, verdict }) {
  if (status === 'checking' || access === 'pending') return WAITING;
  if (status === 'error') return card('warn', 'error', 'status.checkFailed', 'action.retry', 'retry', null);

  if (isConfiguredByUs(status) && open !== 'idle') {
    if (open === 'opening') return card('dotted', 'plain', 'status.opening', 'action.open', 'open', MANAGE, true);
    if (open === 'opened') return card('check', 'ok', 'status.opened', 'action.open', 'open', MANAGE);
    return card('warn', 'error', 'status.openFailed', 'action.open', 'open', {
      key: 'action.openFailedReason',
      intent: 'open_error',
    });
  }

  if (diskKeyJudged(status, access)) {
    if (verdict === 'unknown') return WAITING;
    if (verdict === 'trial_ended') {
      return card('warn', 'error', 'status.diskTrialEnded', 'card.account.action.subscribe', 'subscribe', MANAGE);
    }
    if (verdict === 'rejected') return card('warn', 'error', 'status.keyStopped', 'action.fixKey', 'fix_key', MANAGE);
  }

  const usable = access === 'usable';
  const blocked = access === 'blocked';
  switch (status) {
    case 'not_installed':
      if (usable) return card('empty', 'plain', 'status.notInstalled', 'action.installAndConfigure', 'open_detail', null);
      if (access === 'none') return card('lock', 'plain', 'status.notInstalledNeedsKey', 'action.getKey', 'get_key', PASTE);
      return card('lock', 'plain', 'status.notInstalledNeedsActiveKey', 'action.fixKey', 'fix_key', null);
    case 'installed':
      if (usable) return card('half', 'plain', 'status.installedNotConfigured', 'action.configure', 'open_detail', MANAGE);
      if (access === 'none') return card('lock', 'plain', 'status.needsKey', 'action.getKey', 'get_key', MANAGE);
      return card('lock', 'plain', 'status.needsActiveKey', 'action.fixKey', 'fix_key', MANAGE);
    case 'other':
      if (usable) return card('half', 'plain', 'status.other', 'action.configure', 'open_detail', MANAGE);
      return card('half', 'plain', 'status.other', 'action.manage', 'manage', null);
    case 'vantrel':
      if (!blocked) return card('check', 'ok', 'status.configured', 'action.open', 'open', MANAGE);
      return card('warn', 'error', 'status.keyStopped', 'action.fixKey', 'fix_key', MANAGE);
    case 'vantrel_other_key':
      if (usable) return card('half', 'plain', 'status.otherKey', 'action.updateKey', 'open_detail', MANAGE);
      if (!blocked) return card('check', 'ok', 'status.configured', 'action.open', 'open', MANAGE);
      return card('half', 'plain', 'status.otherKey', 'action.manage', 'manage', null);
    case 'vantrel_incomplete':
      if (usable) return card('warn', 'error', 'status.incomplete', 'action.repair', 'open_detail', MANAGE);
      return card('warn', 'error', 'status.incomplete', 'action.manage', 'manage', null);
  }
}
