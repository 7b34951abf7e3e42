// The page's one way to make a button: never a form's submit, in one of the page's looks, and
// with the external glyph when it leaves for the browser.
import { h } from './dom.js';
import { glyph } from './glyphs.js';

/** @typedef {import('./dom.js').Child} Child */

/** @typedef {'primary' | 'secondary' | 'danger' | 'link'} ButtonLook `link`: styled as text */

/**
 * @typedef {object} ButtonOptions any other attribute (`id`, `aria-label`...) is set as given
 * @property {boolean} [disabled]
 * @property {boolean} [external] the button leaves for the browser, and says so with its glyph
 * @property {string} [class] classes beside the look's own
 */

/**
 * @param {ButtonLook} look
 * @param {Child | Child[]} text
 * @param {(() => unknown) | null} onClick null: the caller listens itself
 * @param {ButtonOptions & import('./dom.js').Props} [options]
 */
export function button(look, text, onClick, { disabled = false, external = false, class: extra, ...attributes } = {}) {
  const own = look === 'link' ? 'linkbtn' : `btn btn--${look}`;
  return h(
    'button',
    { type: 'button', class: extra ? `${own} ${extra}` : own, disabled, ...attributes, onClick: onClick && (() => void onClick()) },
    ...(Array.isArray(text) ? text : [text]),
    external && glyph('external'),
  );
}
