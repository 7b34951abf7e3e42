// The account card's model, by the stored key's status; "ready" is the base the others change.

/**
 * @typedef {'create' | 'panel' | 'subscribe' | 'use_other' | 'paste' | 'paste_again' | 'retry' | 'subscribed' | 'manage' | 'wait'} AccountIntent
 */

/**
 * @typedef {object} AccountCardModel
 * @property {'plain' | 'ink'} style
 * @property {string} overlineKey
 * @property {string} titleKey
 * @property {string} descKey
 * @property {import('../model/card-model.js').Glyph} glyph
 * @property {import('../model/card-model.js').Tone} tone
 * @property {string} statusKey
 * @property {string} actionKey
 * @property {AccountIntent} intent
 * @property {boolean} disabled
 * @property {boolean} external whether the main button leaves for the browser
 * @property {{ key: string, intent: AccountIntent }} link
 */

/** @type {AccountCardModel} */
const READY = Object.freeze({
  style: 'plain',
  overlineKey: 'card.account.overline.ready',
  titleKey: 'card.account.title.ready',
  descKey: 'card.account.desc.ready',
  glyph: 'check',
  tone: 'ok',
  statusKey: 'account.status.ok',
  actionKey: 'card.account.action.ready',
  intent: 'panel',
  disabled: false,
  external: true,
  link: Object.freeze({ key: 'card.account.link.manage', intent: /** @type {AccountIntent} */ ('manage') }),
});

/** @type {Record<import('../shell/state.js').AccountStatus, Partial<AccountCardModel>>} */
const CHANGES = {
  ok: {},
  none: {
    style: 'ink',
    overlineKey: 'card.account.overline.new',
    titleKey: 'card.account.title.new',
    descKey: 'card.account.desc.new',
    glyph: 'empty',
    tone: 'plain',
    statusKey: 'card.account.status.new',
    actionKey: 'card.account.action.new',
    intent: 'create',
    link: { key: 'card.account.link.paste', intent: 'paste' },
  },
  checking: {
    glyph: 'dotted',
    tone: 'plain',
    statusKey: 'account.status.checking',
    actionKey: 'action.wait',
    intent: 'wait',
    disabled: true,
    external: false,
  },
  trial_ended: {
    style: 'ink',
    titleKey: 'card.account.title.trial_ended',
    descKey: 'card.account.desc.trial_ended',
    glyph: 'lock',
    tone: 'plain',
    statusKey: 'account.status.trial_ended',
    actionKey: 'card.account.action.subscribe',
    intent: 'subscribe',
    link: { key: 'card.account.link.subscribed', intent: 'subscribed' },
  },
  rejected: {
    style: 'ink',
    titleKey: 'card.account.title.rejected',
    descKey: 'card.account.desc.rejected',
    glyph: 'warn',
    tone: 'error',
    statusKey: 'account.status.rejected',
    actionKey: 'card.account.action.useOther',
    intent: 'use_other',
    external: false,
  },
  offline: {
    glyph: 'warn',
    tone: 'plain',
    statusKey: 'account.status.offline',
    actionKey: 'action.retry',
    intent: 'retry',
    external: false,
  },
  unreadable: {
    glyph: 'warn',
    tone: 'error',
    statusKey: 'account.status.unreadable',
    actionKey: 'action.retry',
    intent: 'retry',
    external: false,
    link: { key: 'card.account.link.pasteAgain', intent: 'paste_again' },
  },
};

/**
 * @param {import('../shell/state.js').AccountStatus} status
 * @returns {AccountCardModel}
 */
export function accountCardModel(status) {
  return { ...READY, ...CHANGES[status] };
}

/**
 * The status line of the account in the current state (shared with the account screen).
 * @param {import('../shell/state.js').AccountStatus} status
 */
export function accountStatusLine(status) {
  const { glyph, tone, statusKey } = accountCardModel(status);
  return { glyph, tone, statusKey };
}
