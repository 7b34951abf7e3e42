// A tiny element builder: the page builds its screens from plain DOM nodes.

/**
 * @typedef {Record<string, unknown>} Props
 * Keys: `class`, `text`, `on<Event>` listeners, booleans (`disabled`, `hidden`...) and any
 * attribute; `null`, `undefined` and `false` leave an attribute out.
 */

/** @typedef {Node | string | null | undefined | false} Child */

const BOOLEAN_PROPS = new Set(['disabled', 'hidden', 'checked', 'selected', 'open', 'inert']);

/**
 * @param {Element} el
 * @param {Props} props
 */
function applyProps(el, props) {
  for (const [name, value] of Object.entries(props)) {
    if (value === null || value === undefined || value === false) continue;
    if (name === 'class') el.setAttribute('class', String(value));
    else if (name === 'text') el.textContent = String(value);
    else if (name.startsWith('on') && typeof value === 'function') {
      el.addEventListener(name.slice(2).toLowerCase(), /** @type {EventListener} */ (value));
    } else if (BOOLEAN_PROPS.has(name)) el.setAttribute(name, '');
    else el.setAttribute(name, String(value));
  }
}

/**
 * @param {Element} el
 * @param {Child[]} children
 */
function append(el, children) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child);
  }
}

/**
 * @template {keyof HTMLElementTagNameMap} K
 * @param {K} tag
 * @param {Props} [props]
 * @param {...Child} children
 * @returns {HTMLElementTagNameMap[K]}
 */
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  applyProps(el, props);
  append(el, children);
  return el;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/**
 * @param {string} tag
 * @param {Props} [props]
 * @param {...Child} children
 * @returns {SVGElement}
 */
export function s(tag, props = {}, ...children) {
  const el = /** @type {SVGElement} */ (document.createElementNS(SVG_NS, tag));
  applyProps(el, props);
  append(el, children);
  return el;
}

/** Clickable, focusable things whose keyboard position a render keeps. */
export const FOCUSABLE = 'button, a[href], input, select, textarea, summary, [tabindex]';
