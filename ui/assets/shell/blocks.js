// Building blocks every screen shares: banners, progress, rails, code blocks, status lines and
// the live announcer.
import { button } from './button.js';
import { UiTimings } from './constants.js';
import { h } from './dom.js';
import { glyph } from './glyphs.js';

/** @typedef {import('./page.js').Page} Page */

/**
 * @param {string} text
 * @param {'error' | 'warn'} [tone]
 */
export function banner(text, tone = 'error') {
  return h('p', { class: `banner banner--${tone}`, role: 'alert' }, text);
}

/**
 * @param {Page} page
 * @param {string} label the step the indicator stands for
 */
export function progressIndicator(page, label) {
  return h(
    'div',
    { class: 'progress', role: 'progressbar', 'aria-label': label },
    h('div', { class: 'progress__bar' }),
    h('span', { class: 'progress__text' }, page.t('flow.installing.inProgress')),
    // Shown instead of the moving bar while a question waits for the user's answer.
    h('span', { class: 'progress__asking' }, page.t('flow.installing.waitingAnswer')),
  );
}

/** @typedef {'done' | 'current' | 'todo' | 'skipped'} RailState */

/**
 * @param {Page} page
 * @param {string} title
 * @param {{ label: string, state: RailState }[]} steps
 */
export function rail(page, title, steps) {
  return h(
    'ol',
    { class: 'rail', 'aria-label': title },
    ...steps.map((step, index) => {
      const marked = step.state === 'done' || step.state === 'skipped';
      const hint = step.state === 'done' ? page.t('flow.step.done') : step.state === 'skipped' ? page.t('flow.step.skipped') : null;
      return h(
        'li',
        { class: `rail__item rail__item--${step.state}`, 'aria-current': step.state === 'current' ? 'step' : null },
        h('span', { class: 'rail__marker', 'aria-hidden': 'true' }, marked ? glyph('tick') : String(index + 1)),
        h('span', { class: 'rail__label' }, step.label, hint && h('span', { class: 'rail__hint' }, hint)),
      );
    }),
  );
}

/**
 * A command in monospace with a compact copy button whose label confirms the copy for a while.
 * @param {Page} page
 * @param {string} command
 */
export function codeBlock(page, command) {
  const copy = button(
    'secondary',
    page.t('flow.done.copy'),
    () =>
      page.copyText(command).then(() => {
        copy.textContent = page.t('flow.done.copied');
        page.ctx.setTimer(() => {
          copy.textContent = page.t('flow.done.copy');
        }, UiTimings.copiedFeedbackMs);
      }),
    { class: 'btn--compact' },
  );
  return h('div', { class: 'codeblock' }, h('code', { class: 'codeblock__code' }, command), copy);
}

/**
 * @param {import('./glyphs.js').GlyphName} name
 * @param {string} text
 * @param {'plain' | 'ok' | 'error'} tone
 * @param {string} [className]
 */
export function statusLine(name, text, tone, className = 'status') {
  return h('p', { class: `${className} ${className}--${tone}`, role: 'status' }, glyph(name), h('span', {}, text));
}

/**
 * After the sign-up page was opened, while no usable key is stored: where the page went and what
 * to do with the key it gives. Every screen that shows it offers the way to paste a key beside it.
 * @param {Page} page
 */
export function signupNotice(page) {
  const { status } = page.state.account;
  if (!page.state.signupOpened || (status !== 'none' && status !== 'rejected')) return null;
  return h('div', { class: 'notice signup-notice', role: 'status' }, h('p', {}, page.t('signup.opened')));
}

/** @param {string} text */
export function announcer(text) {
  return h('p', { class: 'sr-only', role: 'status', 'aria-live': 'polite' }, text);
}
