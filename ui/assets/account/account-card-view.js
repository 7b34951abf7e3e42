// The first card of the home screen: the stored key's state and what to do about it.
import { button } from '../shell/button.js';
import { h } from '../shell/dom.js';
import { statusLine } from '../shell/blocks.js';
import { accountCardModel } from './account-card.js';
import { checkStoredKey } from '../model/key-checks.js';

/** @typedef {import('../shell/page.js').Page} Page */
/** @typedef {import('./account-card.js').AccountIntent} AccountIntent */

/**
 * @param {Page} page
 * @param {AccountIntent} intent
 */
function act(page, intent) {
  const { brand } = page.ctx;
  switch (intent) {
    case 'create':
      return page.openSignup();
    case 'panel':
      return page.openExternal(brand.loginPageUrl);
    case 'subscribe':
      return page.openExternal(brand.pricingUrl);
    case 'use_other':
    case 'paste':
    case 'paste_again':
      return page.navigate({ name: 'paste', origin: null });
    case 'retry':
    case 'subscribed':
      return void checkStoredKey(page.ctx, { silent: false });
    case 'manage':
      return page.navigate({ name: 'account' });
    case 'wait':
      return undefined;
  }
}

/** @param {Page} page */
export function accountCard(page) {
  const { account } = page.state;
  const model = accountCardModel(account.status);
  const params = { masked: account.masked ?? '' };
  return h(
    'article',
    { class: `card card--account${model.style === 'ink' ? ' card--ink' : ''}` },
    h('p', { class: 'card__overline' }, page.t(model.overlineKey)),
    h('h2', { class: 'card__title' }, page.t(model.titleKey)),
    h('p', { class: 'card__desc' }, page.t(model.descKey)),
    statusLine(model.glyph, page.t(model.statusKey, params), model.tone, 'card__status'),
    h(
      'div',
      { class: 'card__foot' },
      button('primary', page.t(model.actionKey), () => act(page, model.intent), { disabled: model.disabled, external: model.external }),
      button('link', page.t(model.link.key), () => act(page, model.link.intent), { class: 'card__link' }),
    ),
  );
}
