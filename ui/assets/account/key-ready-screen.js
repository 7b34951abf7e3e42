// The screen that confirms a stored key, showing it masked only, and moves tools on an older key.
import { detectTarget } from '../model/detection.js';
import { joinAfterFirstHyphen } from '../catalogue/catalogue.js';
import { banner } from '../shell/blocks.js';
import { button } from '../shell/button.js';
import { restartConfirmation } from '../shell/dialog.js';
import { h } from '../shell/dom.js';
import { captureView, paneFoot, restoreView, scrollPane } from '../shell/pane.js';
import { failureText } from '../shell/errors.js';
import { rekeyView } from './rekey-model.js';

/** @typedef {import('../shell/page.js').Page} Page */
/** @typedef {import('../shell/page.js').ScreenController} ScreenController */
/** @typedef {import('./rekey-model.js').RekeyRow} RekeyRow */

const TITLE_ID = 'key-ready-title';
const RESTARTABLE = new Set(['claude_app', 'codex_app']);

/**
 * @param {Page} page
 * @param {import('../shell/state.js').Route} route
 * @returns {ScreenController}
 */
export function keyReadyScreen(page, route) {
  const { origin, masked, untested } = route.name === 'key_ready' ? route : { origin: null, masked: '', untested: false };
  const plateText = joinAfterFirstHyphen(masked);
  const element = h('div', { class: 'detail-host' });
  const block = { rows: /** @type {Record<string, RekeyRow>} */ ({}), dismissed: false, running: false };
  let disposed = false;

  const repaintIfAlive = () => {
    if (!disposed) repaint();
  };

  /** @param {string[]} ids */
  async function update(ids) {
    const { ctx } = page;
    block.running = true;
    /** @type {string[]} */
    const restart = [];
    for (const id of ids) {
      block.rows[id] = 'updating';
      repaintIfAlive();
      try {
        const report = await ctx.services.invoke('configure_target', { id });
        block.rows[id] = 'done';
        if (report?.restart_required && RESTARTABLE.has(id)) restart.push(id);
      } catch (error) {
        ctx.log(failureText.rekey(id), error);
        block.rows[id] = 'failed';
      }
      await detectTarget(ctx, id, { silent: true });
    }
    block.running = false;
    repaintIfAlive();
    if (restart.length > 0) {
      try {
        await restartConfirmation(page, restart);
      } catch (error) {
        ctx.log(failureText.restart(), error);
      }
    }
    repaintIfAlive();
  }

  function rekeyBlock() {
    const view = rekeyView(page.ctx.brand.toolIds, page.state, block);
    if (!view.visible) return null;
    const stored = page.state.account.masked ?? masked;
    const line = (/** @type {string} */ id) => {
      const row = block.rows[id];
      const state =
        row === 'updating'
          ? page.t('rekey.row.updating')
          : row === 'done'
            ? page.t('rekey.row.done')
            : row === 'failed'
              ? page.t('rekey.row.failed')
              : page.t('status.otherKey');
      return h(
        'li',
        { class: 'rekey__row', 'data-target': id },
        `${page.toolName(id)}: ${state}`,
        row === 'failed' && ' ',
        row === 'failed' && button('link', page.t('action.retry'), () => update([id]), { disabled: block.running }),
      );
    };
    return h(
      'section',
      { class: 'rekey', 'aria-labelledby': 'rekey-title' },
      h('h3', { id: 'rekey-title', class: 'pane__title' }, page.t('rekey.title')),
      h('p', { class: 'pane__body' }, page.t('rekey.body', { oldMasked: view.oldMasked, masked: stored })),
      h('ul', { class: 'rekey__rows' }, ...view.targets.map(line)),
      h(
        'div',
        { class: 'actions' },
        button(
          'secondary',
          page.t('rekey.skip'),
          () => {
            block.dismissed = true;
            repaint();
          },
          { disabled: block.running },
        ),
        button(
          'primary',
          view.notDone === 1 ? page.t('rekey.action.one') : page.t('rekey.action', { n: view.notDone }),
          () => update(view.targets.filter((id) => block.rows[id] !== 'done')),
          { disabled: block.running || view.pending.length === 0 },
        ),
      ),
    );
  }

  function repaint() {
    const next = origin
      ? button('primary', page.t('paste.key.continueTool', { tool: page.toolName(origin) }), () => page.navigate({ name: 'tool', id: origin }))
      : button('primary', page.t('paste.key.chooseTool'), () => page.ctx.store.goHome());
    // The screen repaints on every change of the page: the reader keeps their place.
    const kept = captureView(element, 'key_ready');
    element.replaceChildren(
      scrollPane(
        { class: 'detail__pane--solo', 'aria-live': 'polite', 'aria-labelledby': TITLE_ID },
        {
          body: [
            h('h1', { id: TITLE_ID, class: 'pane__title pane__title--big' }, page.t('paste.key.title')),
            h(
              'div',
              { class: 'keyplate keyplate--issued', role: 'group', 'aria-label': page.t('paste.key.label') },
              h('span', { class: 'keyplate__mask' }, plateText),
              h('span', { class: 'keyplate__ink', 'aria-hidden': 'true' }, plateText),
            ),
            h('p', { class: 'pane__hint' }, page.t('paste.key.hidden')),
            h('p', { class: 'pane__body' }, page.t('paste.key.savedNoEmail')),
            untested && banner(page.t('paste.untested'), 'warn'),
            rekeyBlock(),
          ],
          foot: paneFoot(next),
        },
      ),
    );
    restoreView(element, kept, 'key_ready');
  }

  repaint();
  return {
    element,
    repaint,
    dispose() {
      disposed = true;
    },
    reactive: true,
  };
}
