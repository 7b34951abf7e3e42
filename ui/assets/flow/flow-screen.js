// The tool route's screen: the side column with the tool and its rail, the pane of the current
// phase, the confirmations, and repaints of only the progress or elapsed text while they change.
import { announcer, rail } from '../shell/blocks.js';
import { confirmDialog, restartConfirmation } from '../shell/dialog.js';
import { h } from '../shell/dom.js';
import { captureView, restoreView, scrollPane } from '../shell/pane.js';
import { flowView } from './flow-derived.js';
import { elapsedText, paneFor } from './flow-panes.js';
import { railModel } from './flow-rails.js';
import { ToolFlow } from './tool-flow.js';
import { loadWorking, refreshRestart, watchWorking } from '../model/working.js';

/** @typedef {import('../shell/page.js').Page} Page */
/** @typedef {import('../shell/page.js').ScreenController} ScreenController */
/** @typedef {import('./flow-blocks.js').PaneContext} PaneContext */

/**
 * Changes a live text only when it differs, so that screen readers announce real changes only.
 * @param {Element | null} el
 * @param {string} text
 */
function rewrite(el, text) {
  if (el && el.textContent !== text) el.textContent = text;
}

/**
 * Goes back home with the notice of a tool the page does not offer.
 * @param {Page} page
 * @returns {ScreenController}
 */
function refused(page) {
  page.ctx.store.set({ homeNotice: { key: 'home.notice.unknownTool' } });
  page.ctx.store.goHome();
  return { element: h('div', { class: 'detail-host' }), repaint() {}, dispose() {}, reactive: false };
}

/**
 * @param {Page} page
 * @param {import('../shell/state.js').Route} route
 * @returns {ScreenController}
 */
export function toolFlowScreen(page, route) {
  // A tool this brand does not show has no screen: nothing runs for it, and home says why.
  if (route.name !== 'tool' || !page.ctx.brand.toolIds.includes(route.id)) return refused(page);
  const id = route.id;
  const element = h('div', { class: 'detail-host' });
  /** @type {PaneContext['t']} */
  const t = (key, params) => page.t(key, { tool: page.toolName(id), ...params });

  const flow = new ToolFlow(page.ctx, id, route.name === 'tool' ? route.panel : undefined, {
    paint: (kind) => (kind === 'full' ? repaint() : repaintTexts()),
    askRestart: async (ids) => {
      const warnings = await restartConfirmation(page, ids);
      // Declined, the change now waits for the app's restart; the pane and the card say so.
      await Promise.all(ids.map((target) => refreshRestart(page.ctx, target).catch(() => {})));
      return warnings;
    },
    text: (key) => t(key),
  });

  const askRemove = async () => {
    const yes = await confirmDialog(page, {
      title: t('confirm.remove.title'),
      body: t(`${id}.remove.body`),
      confirm: t('confirm.remove.yes'),
      cancel: t('action.cancel'),
    });
    if (yes) await flow.remove();
  };

  const askUninstall = async () => {
    // The desktop app keeps its conversations on this computer, where uninstalling may take them.
    const appNote =
      id === 'claude_app' ? ` ${t('confirm.uninstall.appData')} ${t('confirm.uninstall.conversations')}` : ` ${t('confirm.uninstall.appData')}`;
    const body = t('confirm.uninstall.body') + (flowView(page.state, id).app ? appNote : '');
    const yes = await confirmDialog(page, {
      title: t('confirm.uninstall.title'),
      body,
      confirm: t('confirm.uninstall.yes'),
      cancel: t('action.cancel'),
    });
    if (yes) await flow.uninstall();
  };

  const askCloseAndUninstall = async () => {
    const yes = await confirmDialog(page, {
      title: t('confirm.closeForUninstall.title'),
      body: t('confirm.closeForUninstall.body'),
      confirm: t('uninstall.action.closeAndUninstall'),
      cancel: t('confirm.closeApp.no'),
    });
    if (yes) await flow.closeAndUninstall();
  };

  /** @returns {PaneContext} */
  const paneContext = () => ({
    page,
    flow,
    view: flowView(page.state, id),
    tool: page.toolName(id),
    t,
    askRemove: () => void askRemove(),
    askUninstall: () => void askUninstall(),
    askCloseAndUninstall: () => void askCloseAndUninstall(),
  });

  function repaint() {
    if (flow.disposed) return;
    const p = paneContext();
    const pane = paneFor(p);
    const model = railModel(flow.state, p.view.keyVerified);
    const key = flow.state.phase;
    const kept = captureView(element, element.firstElementChild?.getAttribute('data-phase') ?? '');
    element.replaceChildren(
      h(
        'div',
        { class: 'detail', 'data-target': id, 'data-phase': flow.state.phase },
        h(
          'aside',
          { class: 'detail__side' },
          h('p', { class: 'card__overline' }, page.t(`card.${id}.overline`)),
          h('h1', { class: 'detail__title' }, page.toolName(id)),
          rail(
            page,
            t(model.titleKey),
            model.steps.map((step) => ({ label: t(step.key), state: step.state })),
          ),
        ),
        scrollPane({}, { head: [announcer(pane.title)], body: [h('h2', { class: 'pane__title' }, pane.title), ...pane.content], foot: pane.buttons }),
      ),
    );
    restoreView(element, kept, key);
  }

  /** Only the texts that change while a long operation runs. */
  function repaintTexts() {
    if (flow.disposed) return;
    rewrite(element.querySelector('.flow__progress'), page.native(flow.state.progressMessage) || t('flow.installing.waiting'));
    rewrite(element.querySelector('.flow__elapsed'), elapsedText(paneContext()));
  }

  repaint();
  void flow.check();
  const stopWorking = watchWorking(page.ctx, () => repaint());
  void loadWorking(page.ctx, id);
  return {
    element,
    repaint,
    dispose: () => {
      stopWorking();
      flow.dispose();
    },
    reactive: false,
  };
}
