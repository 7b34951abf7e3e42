// The screen where a user pastes a key they already have.
import { banner } from '../shell/blocks.js';
import { button } from '../shell/button.js';
import { UiTimings } from '../shell/constants.js';
import { h } from '../shell/dom.js';
import { paneFoot, scrollPane } from '../shell/pane.js';
import { checkPastedKey, submitPastedKey } from './paste-key.js';

/** @typedef {import('../shell/page.js').Page} Page */
/** @typedef {import('../shell/page.js').ScreenController} ScreenController */

const INPUT_ID = 'paste-key-input';
const NOTE_ID = 'paste-key-note';
const TITLE_ID = 'paste-key-title';

/**
 * @param {Page} page
 * @param {import('../shell/state.js').Route} route
 * @returns {ScreenController}
 */
export function pasteScreen(page, route) {
  const origin = route.name === 'paste' ? route.origin : null;
  const element = h('div', { class: 'detail-host' });
  let value = '';
  let reveal = false;
  let testing = false;
  /**
   * Why the value was not taken, kept as its catalogue key or native words so that it reads in
   * the language shown when the screen is painted again.
   * @typedef {{ key: string } | { words: import('../shell/errors.js').Warning }} PasteError
   */
  /** @type {PasteError | null} */
  let error = null;
  let disposed = false;

  /** @param {PasteError | null} reason */
  const showError = (reason) => {
    error = reason;
    testing = false;
    repaint();
  };

  const submit = async () => {
    if (testing) return;
    const checked = checkPastedKey(value);
    if ('error' in checked) return showError({ key: checked.error });
    testing = true;
    error = null;
    repaint();
    const outcome = await submitPastedKey(page.ctx, checked.key);
    if (disposed) return;
    if (!outcome.stored) return showError('errorKey' in outcome ? { key: outcome.errorKey } : { words: outcome.errorText });
    value = '';
    testing = false;
    page.navigate({ name: 'key_ready', origin, masked: outcome.masked, untested: outcome.untested });
  };

  /** Another try after a refusal: the field empty and ready for the next key. */
  const pasteOther = () => {
    value = '';
    error = null;
    repaint();
  };

  function repaint() {
    const errorText = error && ('key' in error ? page.t(error.key) : page.native(error.words));
    const refused = error !== null && 'key' in error && error.key === 'paste.err.rejected';
    const input = h('input', {
      id: INPUT_ID,
      class: `field__input field__input--mono${error ? ' field__input--error' : ''}`,
      type: reveal ? 'text' : 'password',
      autocomplete: 'off',
      autocapitalize: 'off',
      autocorrect: 'off',
      spellcheck: 'false',
      'aria-invalid': error ? 'true' : null,
      'aria-describedby': NOTE_ID,
      disabled: testing,
      onInput: (/** @type {Event} */ event) => {
        value = /** @type {HTMLInputElement} */ (event.target).value;
      },
      onKeyDown: (/** @type {KeyboardEvent} */ event) => {
        if (event.key !== 'Enter') return;
        event.preventDefault();
        void submit();
      },
    });
    // A property, not an attribute: the typed key never lands in the markup.
    input.value = value;
    const toggle = button(
      'link',
      page.t(reveal ? 'paste.hide' : 'paste.show'),
      () => {
        reveal = !reveal;
        repaint();
      },
      { 'aria-controls': INPUT_ID, 'aria-pressed': reveal ? 'true' : 'false' },
    );
    const note = errorText
      ? h('p', { id: NOTE_ID, class: 'field__error' }, errorText)
      : h('p', { id: NOTE_ID, class: 'field__help' }, page.t('paste.help'));
    element.replaceChildren(
      scrollPane(
        { class: 'detail__pane--solo', 'aria-live': 'polite', 'aria-labelledby': TITLE_ID },
        {
          body: [
            h('h1', { id: TITLE_ID, class: 'pane__title pane__title--big' }, page.t('paste.title')),
            h(
              'div',
              { class: 'field' },
              h('label', { class: 'field__label', for: INPUT_ID }, page.t('paste.label')),
              h('div', { class: 'field__row' }, input, toggle),
              note,
            ),
            // A refused key may be inactive: the dashboard tells, and another key can go in at once.
            refused &&
              h(
                'div',
                { class: 'inline-links paste__refused' },
                button('secondary', page.t('flow.error.openPanel'), () => page.openExternal(page.ctx.brand.loginPageUrl), { external: true }),
                button('secondary', page.t('flow.error.pasteOther'), pasteOther),
              ),
            testing && banner(page.t('paste.testing'), 'warn'),
          ],
          foot: paneFoot(
            button('secondary', page.t('flow.back'), () => page.ctx.store.goHome(), { disabled: testing }),
            button('primary', page.t('paste.submit'), submit, { disabled: testing }),
          ),
        },
      ),
    );
    page.ctx.setTimer(() => {
      if (!disposed && input.isConnected) input.focus({ preventScroll: true });
    }, UiTimings.focusDelayMs);
  }

  repaint();
  return {
    element,
    repaint,
    dispose() {
      disposed = true;
    },
    reactive: false,
  };
}
