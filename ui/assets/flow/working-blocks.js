// The blocks of the configured tool's panes that help it work: the project folder Claude Code
// opens in and what it asks the first time, the desktop app's restart that waits, Git for
// Windows, and the support summary.
import { banner } from '../shell/blocks.js';
import { button } from '../shell/button.js';
import { h } from '../shell/dom.js';
import { chooseFolder, copySupportSummary, folderInUse, installGit, workingState } from '../model/working.js';

/** @typedef {import('./flow-blocks.js').PaneContext} PaneContext */
/** @typedef {import('../shell/dom.js').Child} Child */
/** @typedef {import('../shell/page.js').Page} Page */

/** The folder the app makes, as the user's Windows shows it. @param {PaneContext} p */
function defaultFolderShown(p) {
  return `${p.t('working.folder.documents')}\\${p.t('working.folder.defaultName')}`;
}

/**
 * Where "Abrir" starts Claude Code, with the way to change it.
 * @param {PaneContext} p
 */
function folderBlock(p) {
  const { page } = p;
  const state = workingState(page.ctx);
  state.defaultName = p.t('working.folder.defaultName');
  const folder = folderInUse(page.ctx);
  const refusal = state.refusal;
  return h(
    'section',
    { class: 'working working--folder', 'aria-label': p.t('working.folder.title') },
    h('h3', { class: 'next__title' }, p.t('working.folder.title')),
    h(
      'p',
      { class: 'pane__body working__folder' },
      folder === null ? p.t('working.folder.default', { folder: defaultFolderShown(p) }) : p.t('working.folder.uses', { folder }),
    ),
    h('p', { class: 'pane__hint' }, p.t('working.folder.why')),
    refusal && banner(page.native(refusal), 'warn'),
    h(
      'div',
      { class: 'working__actions' },
      button('secondary', p.t('working.folder.choose'), () => chooseFolder(page.ctx, p.t('working.folder.chooserTitle'))),
    ),
  );
}

/**
 * The English screens Claude Code shows the first time, and what to choose at the folder
 * question: a strip until it was opened from here once, a disclosure afterwards.
 * @param {PaneContext} p
 */
function trustStrip(p) {
  const steps = h(
    'ol',
    { class: 'working__steps' },
    h('li', {}, p.t('working.trust.theme')),
    h('li', {}, p.t('working.trust.notes')),
    h('li', {}, h('strong', {}, p.t('working.trust.folder'))),
  );
  if (!workingState(p.page.ctx).opened) {
    return h('div', { class: 'notice working working--trust' }, h('h3', { class: 'notice__title' }, p.t('working.trust.title')), steps);
  }
  return h('details', { class: 'details working--trust' }, h('summary', {}, p.t('working.trust.again')), steps);
}

/** Why the foot's main button restarts the app. @param {PaneContext} p */
function restartBlock(p) {
  const { page, flow } = p;
  if (!workingState(page.ctx).restartPending[flow.id]) return null;
  return h(
    'div',
    { class: 'notice working working--restart', role: 'status' },
    h('h3', { class: 'notice__title' }, p.t('working.restart.waiting')),
    h('p', {}, p.t('working.restart.body')),
  );
}

/** @param {PaneContext} p */
function gitBlock(p) {
  const { page, flow } = p;
  const state = workingState(page.ctx);
  if (state.gitInstall === 'installed') return h('p', { class: 'pane__hint working--git' }, p.t('working.git.installed'));
  if (state.git !== false) return null;
  const offer = flow.id === 'claude_app' ? 'working.git.appNeeds' : 'working.git.cliRecommends';
  /** @type {Child} */
  let status = null;
  if (state.gitInstall === 'installing') {
    status = h('p', { class: 'pane__hint', 'aria-live': 'polite' }, state.gitMessage ? page.native(state.gitMessage) : p.t('working.git.installing'));
  } else if (state.gitInstall === 'opened_page') {
    status = h('p', { class: 'pane__hint' }, p.t('working.git.openedPage'));
  } else if (state.gitInstall === 'failed' && state.gitMessage) {
    status = banner(page.native(state.gitMessage), 'warn');
  }
  return h(
    'div',
    { class: 'working working--git' },
    h('p', { class: 'pane__body' }, p.t(offer)),
    status,
    h(
      'div',
      { class: 'working__actions' },
      button('secondary', p.t('working.git.install'), () => installGit(page.ctx, flow.id), {
        disabled: state.gitInstall === 'installing' || page.state.busy,
      }),
    ),
  );
}

/**
 * Everything above for the configured tool's pane.
 * @param {PaneContext} p
 * @returns {Child[]}
 */
export function workingBlocks(p) {
  if (p.flow.id === 'claude_cli') return [folderBlock(p), trustStrip(p), gitBlock(p)];
  if (p.flow.id === 'claude_app') return [restartBlock(p), gitBlock(p)];
  return [];
}

/**
 * "Copiar informações para o suporte"; once pressed, the button says what it did.
 * @param {Page} page
 * @param {string | null} lastFailure the failure the screen shows, if any
 */
export function supportCopyButton(page, lastFailure) {
  const state = workingState(page.ctx).supportCopy;
  const label = { idle: 'working.support.copy', copied: 'working.support.copied', failed: 'working.support.failed' }[state];
  return h(
    'span',
    { class: 'working__support', 'aria-live': 'polite' },
    button('secondary', page.t(label), () => copySupportSummary(page, lastFailure), { class: 'btn--compact' }),
  );
}
