// The page state record and the values derived from it that several screens read.

/** @typedef {import('./brand.js').TargetId} TargetId */
/** @typedef {'checking' | 'error' | 'not_installed' | 'installed' | 'other' | 'vantrel' | 'vantrel_other_key' | 'vantrel_incomplete'} ToolStatus */
/** @typedef {'pending' | 'none' | 'blocked' | 'unreadable' | 'usable'} KeyAccess */
/** @typedef {'idle' | 'opening' | 'opened' | 'failed'} OpenState */
/** @typedef {'checking' | 'none' | 'ok' | 'trial_ended' | 'rejected' | 'offline' | 'unreadable'} AccountStatus */
/** @typedef {'unknown' | 'ok' | 'trial_ended' | 'rejected' | 'offline'} DiskVerdict */

/**
 * @typedef {object} AccountState
 * @property {AccountStatus} status
 * @property {string | null} masked
 * @property {number | null} checkedAt
 */

/**
 * @typedef {object} DiskKeyCheck
 * @property {DiskVerdict} verdict
 * @property {string | null} masked
 * @property {number | null} checkedAt
 */

/**
 * @typedef {object} DiskInfo
 * @property {string | null} keyMasked
 * @property {string | null} incompleteReason
 */

/**
 * @typedef {{ name: 'home' }
 *   | { name: 'tool', id: TargetId, panel?: 'open_error' }
 *   | { name: 'account' }
 *   | { name: 'paste', origin: TargetId | null }
 *   | { name: 'key_ready', origin: TargetId | null, masked: string, untested: boolean }} Route
 */

/**
 * @typedef {object} PageState
 * @property {Route} route
 * @property {AccountState} account
 * @property {Record<string, ToolStatus>} detect
 * @property {Record<string, DiskInfo>} disk
 * @property {Record<string, DiskKeyCheck>} diskKey
 * @property {Record<string, OpenState>} open
 * @property {Record<string, string | null>} openError
 * @property {HomeNotice | null} homeNotice
 * @property {boolean} signupOpened the sign-up page was opened in the browser and no key is stored yet
 * @property {boolean} busy
 */

/**
 * A one-off notice for home, kept as its catalogue key so that it follows a language change.
 * @typedef {object} HomeNotice
 * @property {string} key
 * @property {Record<string, number>} [params]
 */

/** @type {Route} */
export const HOME_ROUTE = Object.freeze({ name: 'home' });

/**
 * @param {readonly TargetId[]} toolIds
 * @returns {PageState}
 */
export function initialPageState(toolIds) {
  /** @template T @param {() => T} make */
  const perTool = (make) => Object.fromEntries(toolIds.map((id) => [id, make()]));
  return {
    route: HOME_ROUTE,
    account: { status: 'checking', masked: null, checkedAt: null },
    detect: perTool(() => /** @type {ToolStatus} */ ('checking')),
    disk: perTool(() => ({ keyMasked: null, incompleteReason: null })),
    diskKey: perTool(() => ({ verdict: /** @type {DiskVerdict} */ ('unknown'), masked: null, checkedAt: null })),
    open: perTool(() => /** @type {OpenState} */ ('idle')),
    openError: perTool(() => null),
    homeNotice: null,
    signupOpened: false,
    busy: false,
  };
}

/**
 * The status a detection report stands for.
 * @param {{ install?: string, configuration?: string }} report
 * @returns {ToolStatus}
 */
export function toolStatusFromReport(report) {
  if (report.install === 'not_installed') return 'not_installed';
  if (report.configuration === 'none' || report.configuration === undefined) return 'installed';
  const known = ['other', 'vantrel', 'vantrel_other_key', 'vantrel_incomplete'];
  return known.includes(report.configuration) ? /** @type {ToolStatus} */ (report.configuration) : 'installed';
}

/** @param {ToolStatus} status */
export function isConfiguredByUs(status) {
  return status === 'vantrel' || status === 'vantrel_other_key' || status === 'vantrel_incomplete';
}

/**
 * @param {AccountState} account
 * @returns {KeyAccess}
 */
export function keyAccess(account) {
  switch (account.status) {
    case 'checking':
      return account.masked ? 'usable' : 'pending';
    case 'none':
      return 'none';
    case 'trial_ended':
    case 'rejected':
      return 'blocked';
    case 'unreadable':
      return 'unreadable';
    default:
      return 'usable';
  }
}

/**
 * Whether the key written in a tool needs a check of its own: the stored key cannot vouch for it.
 * @param {ToolStatus} status
 * @param {KeyAccess} access
 */
export function diskKeyJudged(status, access) {
  if (status === 'vantrel') return access === 'none' || access === 'unreadable';
  if (status === 'vantrel_other_key') return access === 'none' || access === 'unreadable' || access === 'blocked';
  return false;
}

/**
 * The signature that keeps a screen controller alive while it stays the same.
 * @param {Route} route
 */
export function routeSignature(route) {
  switch (route.name) {
    case 'home':
      return 'home';
    case 'tool':
      return `tool:${route.id}:${route.panel ?? ''}`;
    case 'account':
      return 'account';
    case 'paste':
      return `paste:${route.origin ?? ''}`;
    case 'key_ready':
      return `key_ready:${route.masked}`;
  }
}
