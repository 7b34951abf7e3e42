// The tool flow's record and the one function that moves it: every phase change goes through
// `advance`, which also refuses events that make no sense in the current phase (a second click
// on a button that a repaint has not yet removed, a late answer after another step began).
import { warningWords } from '../shell/errors.js';
import { isConfiguredByUs } from '../shell/state.js';

/** @typedef {import('../shell/state.js').ToolStatus} ToolStatus */

/**
 * @typedef {'checking' | 'missing' | 'ready' | 'other' | 'other_key' | 'incomplete' | 'configured'
 *   | 'installing' | 'configuring' | 'testing' | 'done' | 'untested' | 'trial_ended' | 'open_error'
 *   | 'removing' | 'removed' | 'uninstalling' | 'uninstalled' | 'error'} Phase
 */

/** @typedef {'check' | 'install' | 'configure' | 'test' | 'remove' | 'uninstall'} FlowStep */

/**
 * @typedef {object} FlowError
 * @property {string} kind the error's kind, or "key_rejected"
 * @property {string} message
 * @property {string | null} [code] the message's catalogue key
 * @property {Record<string, unknown>} [params]
 * @property {FlowStep} step
 * @property {boolean} keyRejected
 * @property {string[]} leftovers
 */

/**
 * @typedef {object} ConfigureReport
 * @property {boolean} restart_required
 * @property {string[]} files
 * @property {string[]} deleted the files among `files` that the change deleted
 * @property {string[]} backups
 * @property {import('../shell/errors.js').Warning[]} warnings
 */

/**
 * @typedef {ConfigureReport & { changed: boolean }} RemoveReport
 */

/**
 * @typedef {object} FlowState
 * @property {string} id
 * @property {'open_error' | null} panel
 * @property {Phase} phase
 * @property {boolean} installSkipped
 * @property {boolean} openedPage
 * @property {FlowError | null} error
 * @property {ConfigureReport | null} report
 * @property {RemoveReport | null} removeReport
 * @property {string[]} leftovers what the uninstallation left behind
 * @property {boolean} absent the tool was gone before the uninstallation
 * @property {boolean} untestedNote
 * @property {number | null} testedAt
 * @property {boolean} retesting
 * @property {boolean} opening
 * @property {boolean} adopted
 * @property {import('../shell/errors.js').Warning} adoptError
 * @property {number} railIndex
 * @property {import('../shell/errors.js').Warning} progressMessage worded again when it has a key
 * @property {number} elapsed seconds
 */

/**
 * @typedef {{ type: 'check_started' }
 *   | { type: 'checked', status: ToolStatus }
 *   | { type: 'install_started' }
 *   | { type: 'installed', status: string }
 *   | { type: 'configure_started' }
 *   | { type: 'configured', report: ConfigureReport }
 *   | { type: 'warnings_added', warnings: import('../shell/errors.js').Warning[] }
 *   | { type: 'test_started', fresh: boolean }
 *   | { type: 'tested', outcome: 'ok' | 'trial_ended' | 'untested', at: number }
 *   | { type: 'failed', step: FlowStep, kind: string, message: string, code?: string | null, params?: Record<string, unknown>, leftovers?: string[], keyRejected?: boolean }
 *   | { type: 'open_started' }
 *   | { type: 'open_settled', ok: boolean }
 *   | { type: 'remove_started', message: import('../shell/errors.js').Warning }
 *   | { type: 'removed', report: RemoveReport }
 *   | { type: 'rail', index: number }
 *   | { type: 'remove_finished' }
 *   | { type: 'uninstall_started', status: ToolStatus }
 *   | { type: 'uninstalled', status: string, leftovers: string[] }
 *   | { type: 'uninstall_finished' }
 *   | { type: 'progress', target: string, step: string, message: import('../shell/errors.js').Warning, elapsed: number | null }
 *   | { type: 'tick' }
 *   | { type: 'adopt_started' }
 *   | { type: 'adopt_settled', error: import('../shell/errors.js').Warning | null }
 *   | { type: 'recheck_started' }
 *   | { type: 'recheck_finished' }} FlowEvent
 */

/** Phases whose pane offers the removal and uninstallation links (or their retry). */
const MANAGED = /** @type {Phase[]} */ (['ready', 'other', 'other_key', 'incomplete', 'configured', 'error']);

/**
 * The phases an event may start from; events not listed may come in any phase.
 * @type {Partial<Record<FlowEvent['type'], readonly Phase[]>>}
 */
export const ALLOWED_FROM = Object.freeze({
  check_started: ['checking', 'missing', 'open_error', 'error'],
  checked: ['checking'],
  install_started: ['missing', 'error'],
  installed: ['installing'],
  configure_started: ['installing', 'ready', 'other', 'other_key', 'incomplete', 'configured', 'error'],
  configured: ['configuring'],
  warnings_added: ['configuring', 'removing'],
  test_started: ['configuring', 'configured', 'done', 'untested', 'error'],
  tested: ['testing'],
  open_started: ['configured', 'done', 'untested', 'open_error'],
  open_settled: ['configured', 'done', 'untested', 'open_error'],
  remove_started: MANAGED,
  removed: ['removing'],
  remove_finished: ['removing'],
  uninstall_started: MANAGED,
  uninstalled: ['uninstalling'],
  uninstall_finished: ['uninstalling'],
  tick: ['installing', 'uninstalling'],
  adopt_started: ['configured'],
  recheck_started: ['configured'],
  recheck_finished: ['checking'],
});

/**
 * @param {string} id
 * @param {'open_error' | null | undefined} panel
 * @returns {FlowState}
 */
export function initialFlowState(id, panel) {
  return {
    id,
    panel: panel ?? null,
    phase: 'checking',
    installSkipped: false,
    openedPage: false,
    error: null,
    report: null,
    removeReport: null,
    leftovers: [],
    absent: false,
    untestedNote: false,
    testedAt: null,
    retesting: false,
    opening: false,
    adopted: false,
    adoptError: '',
    railIndex: 0,
    progressMessage: '',
    elapsed: 0,
  };
}

/**
 * The phase a detected status leads to.
 * @param {ToolStatus} status
 * @param {'open_error' | null} panel
 * @returns {Phase}
 */
export function phaseForStatus(status, panel) {
  switch (status) {
    case 'not_installed':
      return 'missing';
    case 'other':
      return 'other';
    case 'vantrel':
      return panel === 'open_error' ? 'open_error' : 'configured';
    case 'vantrel_other_key':
      return 'other_key';
    case 'vantrel_incomplete':
      return 'incomplete';
    default:
      return 'ready';
  }
}

/**
 * The verdict of a key test as the flow reads it.
 * @param {unknown} verdict
 * @returns {'ok' | 'rejected' | 'trial_ended' | 'untested'}
 */
export function testOutcome(verdict) {
  if (verdict === 'accepted') return 'ok';
  if (verdict === 'rejected' || verdict === 'trial_ended') return verdict;
  return 'untested';
}

/**
 * What "Tentar de novo" in the error pane runs for the failed step.
 * @param {FlowStep | undefined} step
 * @returns {'install' | 'configure' | 'retest' | 'remove' | 'uninstall' | 'check'}
 */
export function retryAction(step) {
  switch (step) {
    case 'install':
      return 'install';
    case 'configure':
      return 'configure';
    case 'test':
      return 'retest';
    case 'remove':
      return 'remove';
    case 'uninstall':
      return 'uninstall';
    default:
      return 'check';
  }
}

/** @param {unknown} list */
const texts = (list) => (Array.isArray(list) ? list.map(String) : []);

/**
 * A configure or unconfigure answer with every list present.
 * @param {any} answer
 * @returns {RemoveReport}
 */
export function readReport(answer) {
  return {
    restart_required: answer?.restart_required === true,
    changed: answer?.changed !== false,
    files: texts(answer?.files),
    deleted: texts(answer?.deleted),
    backups: texts(answer?.backups),
    warnings: warningWords(answer),
  };
}

/**
 * The state after an event; the same object when the event does not apply.
 * @param {FlowState} s
 * @param {FlowEvent} e
 * @returns {FlowState}
 */
export function advance(s, e) {
  const allowed = ALLOWED_FROM[e.type];
  if (allowed && !allowed.includes(s.phase)) return s;
  switch (e.type) {
    case 'check_started':
      return { ...s, error: null, phase: 'checking' };
    case 'checked':
      return {
        ...s,
        installSkipped: e.status !== 'not_installed',
        phase: phaseForStatus(e.status, s.panel),
        panel: null,
      };
    case 'install_started':
      return { ...s, error: null, openedPage: false, progressMessage: '', elapsed: 0, phase: 'installing' };
    case 'installed':
      if (e.status === 'opened_page') return { ...s, openedPage: true, phase: 'missing' };
      return { ...s, installSkipped: e.status === 'already_installed' };
    case 'configure_started':
      return { ...s, error: null, phase: 'configuring' };
    case 'configured':
      return { ...s, report: e.report };
    case 'warnings_added':
      if (s.phase === 'removing') {
        return s.removeReport ? { ...s, removeReport: { ...s.removeReport, warnings: [...s.removeReport.warnings, ...e.warnings] } } : s;
      }
      return s.report ? { ...s, report: { ...s.report, warnings: [...s.report.warnings, ...e.warnings] } } : s;
    case 'test_started':
      return { ...s, retesting: !e.fresh, phase: 'testing' };
    case 'tested':
      if (e.outcome === 'ok') return { ...s, untestedNote: false, testedAt: e.at, phase: 'done' };
      if (e.outcome === 'trial_ended') return { ...s, untestedNote: false, phase: 'trial_ended' };
      return { ...s, untestedNote: true, phase: 'untested' };
    case 'failed':
      return {
        ...s,
        opening: false,
        error: {
          kind: e.kind,
          message: e.message,
          ...(e.code ? { code: e.code, params: e.params } : {}),
          step: e.step,
          keyRejected: e.keyRejected === true,
          leftovers: e.leftovers ?? [],
        },
        phase: 'error',
      };
    case 'open_started':
      return { ...s, opening: true };
    case 'open_settled':
      if (!e.ok) return { ...s, opening: false, phase: 'open_error' };
      return { ...s, opening: false, phase: s.phase === 'open_error' ? 'configured' : s.phase };
    case 'remove_started':
      return { ...s, error: null, removeReport: null, progressMessage: e.message, railIndex: 0, phase: 'removing' };
    case 'removed':
      return { ...s, removeReport: e.report };
    case 'rail':
      return { ...s, railIndex: e.index };
    case 'remove_finished':
      return { ...s, railIndex: 2, phase: 'removed' };
    case 'uninstall_started':
      return {
        ...s,
        error: null,
        leftovers: [],
        absent: false,
        progressMessage: '',
        elapsed: 0,
        railIndex: isConfiguredByUs(e.status) ? 0 : 1,
        phase: 'uninstalling',
      };
    case 'uninstalled':
      return { ...s, leftovers: e.leftovers, absent: e.status === 'already_absent', railIndex: 2 };
    case 'uninstall_finished':
      return { ...s, railIndex: 2, phase: 'uninstalled' };
    case 'progress': {
      if (e.target !== s.id) return s;
      let next = s;
      if (s.phase === 'removing' && e.step === 'unconfiguring') next = { ...next, railIndex: 1 };
      if (s.phase === 'removing' && e.step === 'unconfigured') next = { ...next, railIndex: 2 };
      if (e.message) {
        next = { ...next, progressMessage: e.message, elapsed: typeof e.elapsed === 'number' ? e.elapsed : next.elapsed };
      }
      return next;
    }
    case 'tick':
      return { ...s, elapsed: s.elapsed + 1 };
    case 'adopt_started':
      return { ...s, adoptError: '' };
    case 'adopt_settled':
      return e.error === null ? { ...s, adopted: true, adoptError: '' } : { ...s, adoptError: e.error };
    case 'recheck_started':
      return { ...s, phase: 'checking' };
    case 'recheck_finished':
      return { ...s, phase: 'configured' };
  }
}

/**
 * How much of the screen an event's change needs: nothing, the progress text, the elapsed text,
 * or the whole pane.
 * @param {FlowState} before
 * @param {FlowState} after
 * @returns {'none' | 'progress' | 'elapsed' | 'full'}
 */
export function paintNeeded(before, after) {
  if (before === after) return 'none';
  const { progressMessage: m0, elapsed: e0, ...rest0 } = before;
  const { progressMessage: m1, elapsed: e1, ...rest1 } = after;
  const restSame = Object.keys(rest0).every((k) => /** @type {any} */ (rest0)[k] === /** @type {any} */ (rest1)[k]);
  if (!restSame) return 'full';
  if (m0 !== m1) return 'progress';
  return e0 !== e1 ? 'elapsed' : 'none';
}
