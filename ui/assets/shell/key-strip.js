// The stored key at a glance, in the top bar.
import { button } from './button.js';
import { h } from './dom.js';
import { joinAfterFirstHyphen } from '../catalogue/catalogue.js';

const WITH_STATE = new Set(['trial_ended', 'rejected', 'offline']);
const SLOT = '\u0000';

/** @param {import('./page.js').Page} page */
export function keyStrip(page) {
  const { status, masked } = page.state.account;
  if (!masked) {
    if (status === 'checking') return h('div', { class: 'keystrip keystrip--empty' });
    return h('div', { class: 'keystrip keystrip--none' }, h('span', {}, page.t('header.key.none')));
  }
  const text = WITH_STATE.has(status)
    ? page.t('header.key.withState', { masked: SLOT, state: page.t(`header.key.state.${status}`) })
    : page.t('header.key.present', { masked: SLOT });
  // The masked key sits in its own span so it can take the monospace face.
  const [before, after = ''] = text.split(SLOT);
  return h(
    'div',
    { class: 'keystrip' },
    h('span', {}, before, h('span', { class: 'keystrip__value' }, joinAfterFirstHyphen(masked)), after),
    button('link', page.t('header.key.account'), () => page.navigate({ name: 'account' }), { disabled: page.state.busy }),
  );
}
