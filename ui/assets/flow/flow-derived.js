// Values the flow's panes read from the page state and the flow's own record.
import { diskKeyJudged, keyAccess } from '../shell/state.js';

/** @typedef {import('../shell/state.js').PageState} PageState */
/** @typedef {import('../shell/state.js').KeyAccess} KeyAccess */
/** @typedef {import('../shell/state.js').DiskVerdict} DiskVerdict */

/**
 * @typedef {object} FlowView
 * @property {KeyAccess} access
 * @property {boolean} judged the key written in the tool needs a check of its own
 * @property {DiskVerdict | 'ok'} verdict the written key's verdict when judged, otherwise "ok"
 * @property {boolean} keyVerified
 * @property {boolean} app the target is a desktop app
 * @property {string} diskMasked the key written in the tool, masked
 * @property {string} storedMasked the stored key, masked
 * @property {boolean} foundKey the written key works and could become this computer's key
 */

/** @param {string} id */
export function isApp(id) {
  return id === 'claude_app' || id === 'codex_app';
}

/**
 * @param {PageState} state
 * @param {string} id
 * @returns {FlowView}
 */
export function flowView(state, id) {
  const access = keyAccess(state.account);
  const judged = diskKeyJudged(state.detect[id], access);
  const verdict = judged ? state.diskKey[id].verdict : 'ok';
  return {
    access,
    judged,
    verdict,
    keyVerified: judged ? verdict === 'ok' : state.account.status === 'ok',
    app: isApp(id),
    diskMasked: state.disk[id].keyMasked ?? state.diskKey[id].masked ?? '',
    storedMasked: state.account.masked ?? '',
    foundKey: judged && verdict === 'ok' && access === 'none',
  };
}

/**
 * "{minutes} min {seconds} s" parameters of an elapsed time.
 * @param {number} seconds
 */
export function elapsedParts(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return { minutes: Math.floor(whole / 60), seconds: whole % 60 };
}
