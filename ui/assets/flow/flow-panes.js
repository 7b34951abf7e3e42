// The content of each phase's pane: its title, its content and its row of buttons.
import { checkedAtText } from '../account/account-screen.js';
import { banner, codeBlock, progressIndicator, signupNotice, statusLine } from '../shell/blocks.js';
import { copyDetails } from '../shell/dialog.js';
import { button } from '../shell/button.js';
import { OpenCommands } from '../shell/constants.js';
import { h } from '../shell/dom.js';
import { errorPane } from './flow-error-pane.js';
import { elapsedParts } from './flow-derived.js';
import {
  actions,
  backButton,
  consentNotice,
  foundKeyNotice,
  homeButton,
  leftoverList,
  manageLinks,
  nextStep,
  pathLine,
  technicalDetails,
  warningsBlock,
  writeButtons,
} from './flow-blocks.js';
import { workingBlocks } from './working-blocks.js';
import { restartNow, workingState } from '../model/working.js';

/** @typedef {import('./flow-blocks.js').PaneContext} PaneContext */
/** @typedef {import('../shell/dom.js').Child} Child */

/**
 * @typedef {object} Pane
 * @property {string} title
 * @property {Child[]} content
 * @property {Child} buttons the row, or nothing
 */

/**
 * @param {PaneContext} p
 * @param {string} titleKey
 * @returns {Pane}
 */
function working(p, titleKey) {
  const title = p.t(titleKey);
  return { title, content: [progressIndicator(p.page, title)], buttons: null };
}

/** The latest progress text and, for long runs, the elapsed counter; repainted on their own. @param {PaneContext} p */
function progressText(p) {
  return h('p', { class: 'flow__progress', 'aria-live': 'polite' }, p.page.native(p.flow.state.progressMessage) || p.t('flow.installing.waiting'));
}

/** @param {PaneContext} p */
export function elapsedText(p) {
  return p.t('flow.installing.elapsed', elapsedParts(p.flow.state.elapsed));
}

/** @param {PaneContext} p */
function elapsedHint(p) {
  return h('p', { class: 'pane__hint flow__elapsed' }, elapsedText(p));
}

/** @param {PaneContext} p @returns {Pane} */
function missingPane(p) {
  const { flow } = p;
  if (flow.state.openedPage) {
    return {
      title: p.t('flow.openedPage.title'),
      content: [h('p', { class: 'pane__body' }, p.t('flow.openedPage.body'))],
      buttons: actions(
        backButton(p),
        button('primary', p.t('flow.openedPage.action'), () => flow.check()),
      ),
    };
  }
  const label = flow.id === 'codex_app' ? p.t('codex_app.consent.action') : p.t('action.installAndConfigure');
  return {
    title: p.t('flow.notInstalled.title'),
    content: [h('p', { class: 'pane__body' }, p.t('flow.notInstalled.body')), consentNotice(p), signupNotice(p.page)],
    buttons: actions(backButton(p), ...writeButtons(p, label, () => flow.install())),
  };
}

/**
 * The panes that write the configuration over what the tool has now.
 * @param {PaneContext} p
 * @returns {Pane}
 */
function writePane(p) {
  const { flow, view } = p;
  const configure = () => flow.configure();
  const configureLabel = flow.id === 'codex_app' ? p.t('codex_app.consent.action') : p.t('action.configure');
  switch (flow.state.phase) {
    case 'ready':
      return {
        title: p.t('flow.ready.title'),
        content: [h('p', { class: 'pane__body' }, p.t('flow.ready.body')), consentNotice(p), signupNotice(p.page)],
        buttons: actions(...manageLinks(p, { remove: false }), backButton(p), ...writeButtons(p, configureLabel, configure)),
      };
    case 'other':
      return {
        title: p.t('flow.other.title'),
        content: [h('p', { class: 'pane__body' }, p.t('flow.other.body')), consentNotice(p), signupNotice(p.page)],
        buttons: actions(...manageLinks(p, { remove: false }), backButton(p), ...writeButtons(p, p.t('flow.other.action'), configure)),
      };
    case 'other_key':
      return {
        title: p.t('flow.otherKey.title'),
        content: [
          h('p', { class: 'pane__body' }, p.t('flow.otherKey.body', { oldMasked: view.diskMasked, masked: view.storedMasked })),
          signupNotice(p.page),
        ],
        buttons: actions(
          ...manageLinks(p, { remove: true }),
          backButton(p),
          ...writeButtons(p, p.t('flow.otherKey.action', { masked: view.storedMasked }), configure),
        ),
      };
    default: {
      const reason = p.page.state.disk[flow.id].incompleteReason;
      return {
        title: p.t('flow.incomplete.title'),
        content: [reason && h('p', { class: 'pane__body' }, p.t(`flow.incomplete.reason.${reason}`)), signupNotice(p.page)],
        buttons: actions(...manageLinks(p, { remove: true }), backButton(p), ...writeButtons(p, p.t('flow.incomplete.action'), configure)),
      };
    }
  }
}

/**
 * What the last press of "Abrir" or "Testar de novo" did, at the start of the foot: the opening
 * as the home card shows it (for as long as the card does), else the time of a test the user
 * asked for.
 * @param {PaneContext} p
 */
function lastActionStatus(p) {
  const { page, flow } = p;
  const open = page.state.open[flow.id];
  const at = (/** @type {Parameters<typeof statusLine>} */ ...args) => {
    const line = statusLine(...args);
    line.classList.add('flow__feedback');
    return line;
  };
  if (flow.state.opening || open === 'opening') return at('dotted', p.t('status.opening'), 'plain');
  if (open === 'opened') return at('check', p.t('status.opened'), 'ok');
  const { testedAt, retesting, phase } = flow.state;
  if (phase === 'done' && retesting && testedAt !== null) {
    return at('check', p.t('flow.configured.lastTest', { time: checkedAtText(page.language, testedAt) }), 'ok');
  }
  return null;
}

/** @param {PaneContext} p */
function openButton(p) {
  // A running app with a change waiting would only come to the front: it restarts instead.
  if (workingState(p.page.ctx).restartPending[p.flow.id]) {
    return button('primary', p.t('working.restart.action'), () => restartNow(p.page.ctx, p.flow.id), { disabled: p.page.state.busy });
  }
  return button('primary', p.t('action.open'), () => p.flow.openNow(), { disabled: p.flow.state.opening });
}

/**
 * The configured pane's ways to change what is there, in the pane rather than in its foot, so
 * that the foot keeps its few actions on one row at any width.
 * @param {PaneContext} p
 * @param {boolean} reconfigure
 */
function manageRow(p, reconfigure) {
  const { page, flow } = p;
  return h(
    'div',
    { class: 'flow__manage-block' },
    h(
      'div',
      { class: 'flow__manage' },
      reconfigure && button('link', p.t('flow.reconfigure'), () => flow.configure(), { disabled: page.state.busy }),
      ...manageLinks(p, { remove: true }).map((link) => {
        if (link instanceof Element) link.classList.remove('actions__link');
        return link;
      }),
    ),
    h('p', { class: 'pane__hint' }, p.t('flow.manage.hint')),
  );
}

/** @param {PaneContext} p @returns {Pane} */
function configuredPane(p) {
  const { page, flow, view } = p;
  const title = p.t('flow.configuredAlready.title');
  if (view.verdict === 'trial_ended' || view.verdict === 'rejected') {
    const trial = view.verdict === 'trial_ended';
    return {
      title,
      content: [
        banner(p.t(trial ? 'flow.diskKey.trialEnded' : 'flow.diskKey.rejected', { masked: view.diskMasked }), 'warn'),
        !trial && signupNotice(page),
        manageRow(p, false),
      ],
      buttons: trial
        ? actions(
            backButton(p),
            button('secondary', p.t('account.subscribed'), () => flow.recheckWrittenKey()),
            button('primary', p.t('card.account.action.subscribe'), () => page.openExternal(page.ctx.brand.pricingUrl), { external: true }),
          )
        : actions(
            backButton(p),
            button('secondary', p.t('card.account.action.new'), () => page.openSignup(), { external: true }),
            button('primary', p.t('flow.error.pasteOther'), () => page.navigate({ name: 'paste', origin: /** @type {any} */ (flow.id) })),
          ),
    };
  }
  const testedAt = flow.state.testedAt;
  const keyLine =
    p.t('flow.configured.key', { masked: view.diskMasked }) +
    (testedAt !== null ? ` · ${p.t('flow.configured.lastTest', { time: checkedAtText(page.language, testedAt) })}` : '');
  /** @type {Child} */
  let buttons;
  if (view.access === 'usable') {
    buttons = actions(
      lastActionStatus(p),
      backButton(p),
      button('secondary', p.t('flow.done.retest'), () => flow.test(false), { disabled: page.state.busy }),
      openButton(p),
    );
  } else if (view.access === 'blocked') {
    buttons = actions(
      backButton(p),
      button('primary', p.t('action.fixKey'), () => page.navigate({ name: 'account' })),
    );
  } else {
    buttons = actions(lastActionStatus(p), backButton(p), openButton(p));
  }
  return {
    title,
    content: [
      h('p', { class: 'pane__body flow__key' }, keyLine),
      flow.state.adopted && h('p', { class: 'pane__hint' }, p.t('flow.diskKey.adopted')),
      foundKeyNotice(p),
      ...workingBlocks(p),
      nextStep(p),
      manageRow(p, view.access === 'usable'),
    ],
    buttons,
  };
}

/**
 * The technical lines of a done pane: the files written and their backups, only those that
 * exist now.
 * @param {PaneContext} p
 */
function doneLines(p) {
  const report = p.flow.state.report;
  const deleted = new Set(report?.deleted ?? []);
  return [
    ...(report?.files ?? []).filter((path) => !deleted.has(path)).map((path) => pathLine(p, 'flow.done.fileWritten', path)),
    ...(report?.backups ?? []).map((path) => pathLine(p, 'flow.done.backup', path)),
  ];
}

/** @param {PaneContext} p */
function doneButtons(p) {
  return actions(
    lastActionStatus(p),
    homeButton(p),
    button('secondary', p.t('flow.done.retest'), () => p.flow.test(false), { disabled: p.page.state.busy }),
    openButton(p),
  );
}

/**
 * The done pane, in the order a user needs it: the outcome, the next step, the notes that came
 * with the report (one list, whatever adds to it), then the technical lines folded away.
 * @param {PaneContext} p @returns {Pane}
 */
function donePane(p) {
  const tested = p.flow.state.phase === 'done';
  const warnings = p.flow.state.report?.warnings ?? [];
  return {
    title: p.t(tested ? 'flow.done.title' : 'flow.doneUntested.title'),
    content: [
      tested
        ? statusLine('check', p.t('flow.done.keyOk'), 'ok')
        : banner(p.t(p.flow.state.retesting ? 'flow.test.offline' : 'flow.doneUntested.body'), 'warn'),
      ...workingBlocks(p),
      nextStep(p),
      ...warningsBlock(p, warnings),
      technicalDetails(p, doneLines(p)),
    ],
    buttons: doneButtons(p),
  };
}

/** @param {PaneContext} p @returns {Pane} */
function trialEndedPane(p) {
  const { page } = p;
  return {
    title: p.t('flow.trialEnded.title'),
    content: [banner(p.t('flow.trialEnded.body'), 'warn')],
    buttons: actions(
      backButton(p),
      button('secondary', p.t('flow.error.openPanel'), () => page.openExternal(page.ctx.brand.loginPageUrl), { external: true }),
      button('primary', p.t('card.account.action.subscribe'), () => page.openExternal(page.ctx.brand.pricingUrl), { external: true }),
    ),
  };
}

/** @param {PaneContext} p @returns {Pane} */
function openErrorPane(p) {
  const { page, flow, view } = p;
  const message = page.state.openError[flow.id] ?? '';
  const command = flow.id === 'claude_cli' ? OpenCommands.claudeCli : OpenCommands.codexCli;
  return {
    title: p.t('flow.open.error.title'),
    content: [
      banner(p.t('flow.open.error.banner')),
      h('details', { class: 'details' }, h('summary', {}, p.t('flow.error.details')), h('pre', { class: 'details__pre' }, message)),
      ...(view.app ? [h('p', {}, p.t('flow.open.error.app'))] : [h('p', {}, p.t('flow.open.error.cli')), codeBlock(page, command)]),
    ],
    buttons: actions(
      backButton(p),
      view.app
        ? button('secondary', p.t('flow.open.error.recheck'), () => flow.check())
        : button('secondary', p.t('flow.error.copyDetails'), () =>
            copyDetails(page, { target: flow.id, step: '', kind: '', message }).catch(() => {}),
          ),
      button('primary', p.t('action.retry'), () => flow.openNow(), { disabled: flow.state.opening }),
    ),
  };
}

/** @param {PaneContext} p @returns {Pane} */
function removedPane(p) {
  const report = p.flow.state.removeReport;
  const lines = [
    ...(report?.files ?? []).map((path) => pathLine(p, 'remove.done.file', path)),
    ...(report?.backups ?? []).map((path) => pathLine(p, 'remove.done.backup', path)),
  ];
  return {
    title: p.t(report && !report.changed ? 'remove.done.nothing' : 'remove.done.title'),
    content: [
      h(
        'div',
        { class: 'next' },
        h('h3', { class: 'next__title' }, p.t('flow.done.next')),
        h('p', {}, p.t(p.view.app ? 'remove.done.nextApp' : 'remove.done.nextCli')),
      ),
      ...warningsBlock(p, report?.warnings ?? []),
      technicalDetails(p, lines),
    ],
    buttons: actions(homeButton(p, 'primary')),
  };
}

/** @param {PaneContext} p @returns {Pane} */
function uninstalledPane(p) {
  const { state } = p.flow;
  return {
    title: p.t(state.absent ? 'uninstall.done.absent' : 'uninstall.done.title'),
    content: state.leftovers.length > 0 ? leftoverList(p, state.leftovers, 'flow__kept') : [],
    buttons: actions(homeButton(p, 'primary')),
  };
}

/**
 * @param {PaneContext} p
 * @returns {Pane}
 */
export function paneFor(p) {
  switch (p.flow.state.phase) {
    case 'checking':
      return working(p, 'flow.checking');
    case 'missing':
      return missingPane(p);
    case 'ready':
    case 'other':
    case 'other_key':
    case 'incomplete':
      return writePane(p);
    case 'configured':
      return configuredPane(p);
    case 'installing': {
      const title = p.t('flow.installing.title');
      return {
        title,
        content: [progressText(p), progressIndicator(p.page, title), h('p', { class: 'pane__hint' }, p.t('flow.installing.hint')), elapsedHint(p)],
        buttons: null,
      };
    }
    case 'configuring':
      return working(p, 'flow.configuring');
    case 'testing':
      return working(p, 'flow.testing');
    case 'done':
    case 'untested':
      return donePane(p);
    case 'trial_ended':
      return trialEndedPane(p);
    case 'open_error':
      return openErrorPane(p);
    case 'removing': {
      const title = p.t('remove.removing');
      return { title, content: [progressText(p), progressIndicator(p.page, title)], buttons: null };
    }
    case 'removed':
      return removedPane(p);
    case 'uninstalling': {
      const title = p.t('uninstall.running');
      return { title, content: [progressText(p), progressIndicator(p.page, title), elapsedHint(p)], buttons: null };
    }
    case 'uninstalled':
      return uninstalledPane(p);
    case 'error':
      return errorPane(p);
  }
}
