// The error pane: which step failed, what the user can do about it, and the details to copy.
import { banner, signupNotice } from '../shell/blocks.js';
import { button } from '../shell/button.js';
import { copyDetails } from '../shell/dialog.js';
import { WINDOWS_APPS_SETTINGS } from '../shell/constants.js';
import { h } from '../shell/dom.js';
import { actions, backButton, keylessButtons, leftoverList } from './flow-blocks.js';
import { supportCopyButton } from './working-blocks.js';

/** @typedef {import('./flow-blocks.js').PaneContext} PaneContext */
/** @typedef {import('./flow-state.js').FlowError} FlowError */

/** @type {Record<import('./flow-state.js').FlowStep, string>} */
const TITLE_BY_STEP = {
  check: 'flow.error.titleCheck',
  install: 'flow.error.titleInstall',
  configure: 'flow.error.titleConfigure',
  test: 'flow.error.titleConfigure',
  remove: 'remove.error.title',
  uninstall: 'uninstall.error.title',
};

/**
 * The catalogue key of the pane title.
 * @param {FlowError} error
 */
export function errorTitleKey(error) {
  return error.keyRejected ? 'flow.error.titleKeyRejected' : TITLE_BY_STEP[error.step];
}

/**
 * The banner's text: a screen text for the kinds that have one, else the error's own message.
 * @param {PaneContext} p
 * @param {FlowError} error
 */
export function errorBannerText(p, error) {
  if (error.kind === 'no_key') return p.t('flow.error.noKey');
  if (error.kind === 'needs_admin') return p.t('uninstall.error.admin');
  if (error.kind === 'in_use') return p.t(p.view.app ? 'uninstall.error.inUse' : 'uninstall.error.inUseCli');
  if (error.step === 'uninstall') return `${p.t('uninstall.error.failed')} ${p.page.native(error)}`.trim();
  return p.page.native(error);
}

/**
 * @param {PaneContext} p
 * @param {FlowError} error
 */
function stepActions(p, error) {
  const { page, flow } = p;
  const retry = (/** @type {'primary' | 'secondary'} */ tone) => button(tone, p.t('action.retry'), () => flow.retry(), { disabled: page.state.busy });
  const windows = (/** @type {'primary' | 'secondary'} */ tone) =>
    button(tone, p.t('uninstall.action.windows'), () => page.openExternal(WINDOWS_APPS_SETTINGS));
  if (error.step === 'uninstall') {
    if (error.kind === 'in_use' && flow.id === 'claude_app') {
      return [button('primary', p.t('uninstall.action.closeAndUninstall'), p.askCloseAndUninstall, { disabled: page.state.busy })];
    }
    if (error.kind === 'in_use') return [retry('primary')];
    if (error.kind === 'needs_admin') return [windows('primary'), retry('secondary')];
    return [copyButton(p, error), windows('secondary')];
  }
  if (error.kind === 'no_key') return keylessButtons(p);
  if (error.keyRejected) {
    return [
      button('secondary', p.t('flow.error.openPanel'), () => page.openExternal(page.ctx.brand.loginPageUrl), { external: true }),
      button('primary', p.t('flow.error.pasteOther'), () => page.navigate({ name: 'paste', origin: /** @type {any} */ (flow.id) })),
    ];
  }
  return [retry('primary')];
}

/**
 * @param {PaneContext} p
 * @param {FlowError} error
 */
function copyButton(p, error) {
  return button('secondary', p.t('flow.error.copyDetails'), () =>
    copyDetails(p.page, { target: p.flow.id, step: error.step, kind: error.kind, message: error.message }).catch(() => {}),
  );
}

/**
 * @param {PaneContext} p
 * @returns {import('./flow-panes.js').Pane}
 */
export function errorPane(p) {
  const error = /** @type {FlowError} */ (p.flow.state.error);
  const uninstalling = error.step === 'uninstall';
  return {
    title: p.t(errorTitleKey(error)),
    content: [
      banner(errorBannerText(p, error)),
      error.kind === 'no_key' && signupNotice(p.page),
      ...(error.leftovers.length > 0 ? leftoverList(p, error.leftovers, 'flow__kept') : []),
      h(
        'details',
        { class: 'details' },
        h('summary', {}, p.t('flow.error.details')),
        h('pre', { class: 'details__pre' }, `${error.kind}\n${error.message}`),
      ),
      supportCopyButton(p.page, error.message),
    ],
    buttons: actions(
      backButton(p),
      !uninstalling && copyButton(p, error),
      !uninstalling && button('secondary', p.t('flow.error.manualGuide'), () => p.page.openSetupPage(), { external: true }),
      ...stepActions(p, error),
    ),
  };
}
