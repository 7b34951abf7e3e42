// The pane every detail screen shows: a body that scrolls and a foot of actions that stays in
// view at any window size, with a sign on the foot while more of the body lies below.
import { h } from './dom.js';

/** @typedef {import('./dom.js').Child} Child */
/** @typedef {import('./dom.js').Props} Props */

/**
 * Marks a scroll area with `data-more` while part of its content lies below what it shows. It
 * follows scrolling, resizing, content that changes size and disclosures that open or close.
 * @param {HTMLElement} area
 */
export function watchOverflow(area) {
  const update = () => {
    const more = area.scrollTop + area.clientHeight < area.scrollHeight - 1;
    if (more !== area.hasAttribute('data-more')) area.toggleAttribute('data-more', more);
  };
  area.addEventListener('scroll', update, { passive: true });
  area.addEventListener('toggle', update, true);
  if (typeof ResizeObserver === 'function') {
    const observer = new ResizeObserver(() => {
      if (!area.isConnected && observer) return observer.disconnect();
      update();
    });
    observer.observe(area);
    for (const child of area.children) observer.observe(child);
  }
  return area;
}

/**
 * @param {Props} props the pane's own attributes (class, labels); `detail__pane` is always set
 * @param {{ head?: Child[], body: Child[], foot?: Child }} parts head: outside the scroll (live
 *   announcers); foot: the row of actions, or nothing
 */
export function scrollPane(props, { head = [], body, foot = null }) {
  const { class: extra, ...rest } = props;
  return h(
    'section',
    { class: `detail__pane${extra ? ` ${extra}` : ''}`, ...rest },
    ...head,
    watchOverflow(h('div', { class: 'pane__scroll' }, ...body)),
    foot,
  );
}

/** @param {...Child} buttons */
export function paneFoot(...buttons) {
  return h('div', { class: 'actions pane__foot' }, ...buttons);
}

/**
 * What a repaint must not lose: where the pane's body and the side column were scrolled to and
 * which disclosures were open. Kept only while `key` (the pane being shown) stays the same.
 * @typedef {{ key: string, scroll: number[], open: boolean[] }} ViewState
 */

const SCROLLED = '.pane__scroll, .detail__side';

/**
 * @param {HTMLElement} host
 * @param {string} key
 * @returns {ViewState}
 */
export function captureView(host, key) {
  return {
    key,
    scroll: [...host.querySelectorAll(SCROLLED)].map((el) => el.scrollTop),
    open: [...host.querySelectorAll('details')].map((el) => /** @type {HTMLDetailsElement} */ (el).open),
  };
}

/**
 * @param {HTMLElement} host
 * @param {ViewState} kept
 * @param {string} key
 */
export function restoreView(host, kept, key) {
  if (kept.key !== key) return;
  host.querySelectorAll('details').forEach((el, index) => {
    if (kept.open[index]) /** @type {HTMLDetailsElement} */ (el).open = true;
  });
  host.querySelectorAll(SCROLLED).forEach((el, index) => {
    if (kept.scroll[index]) el.scrollTop = kept.scroll[index];
  });
}
