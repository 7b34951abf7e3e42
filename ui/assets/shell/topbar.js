// The bar at the top of every screen: back, logo, key strip, language and help.
import { keyStrip } from './key-strip.js';
import { button } from './button.js';
import { LANGUAGES } from './constants.js';
import { h } from './dom.js';
import { glyph, logo } from './glyphs.js';

/** @type {Record<import('./constants.js').Language, string>} */
const MENU_LABELS = { 'pt-BR': 'PT', en: 'EN', es: 'ES' };

/**
 * @param {import('./page.js').Page} page
 * @param {{ back: boolean }} options
 */
export function topbar(page, { back }) {
  const left = h(
    'div',
    { class: 'topbar__group' },
    back &&
      button('link', [glyph('back'), page.t('nav.home')], () => page.ctx.store.goHome(), {
        class: 'linkbtn--back',
        disabled: page.state.busy,
      }),
    logo(page.ctx.brand.name),
  );
  const select = h(
    'select',
    { class: 'select', 'aria-label': page.t('header.lang') },
    ...LANGUAGES.map((code) => h('option', { value: code, selected: code === page.language }, MENU_LABELS[code])),
  );
  select.addEventListener('change', () => page.setLanguage(/** @type {import('./constants.js').Language} */ (select.value)));
  const help = button('link', page.t('header.help'), () => page.openSetupPage(), { class: 'linkbtn--external', external: true });
  return h('header', { class: 'topbar' }, left, h('div', { class: 'topbar__group' }, keyStrip(page), select, help));
}
