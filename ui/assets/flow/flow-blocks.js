// Blocks several panes of the tool flow share: buttons, the write button, the manage links,
// the consent and found-key notices, the next step, warnings and what was done.
import { banner, codeBlock } from '../shell/blocks.js';
import { button } from '../shell/button.js';
import { OpenCommands } from '../shell/constants.js';
import { h } from '../shell/dom.js';
import { copyDetails } from '../shell/dialog.js';
import { paneFoot } from '../shell/pane.js';
import { shortPath } from '../shell/paths.js';
import { leftoverKey } from './leftovers.js';

/** @typedef {import('../shell/page.js').Page} Page */
/** @typedef {import('./tool-flow.js').ToolFlow} ToolFlow */
/** @typedef {import('./flow-derived.js').FlowView} FlowView */

/**
 * What a pane's screen offers it: the page, the controller, the derived values and the
 * actions that need the screen (confirmations).
 * @typedef {object} PaneContext
 * @property {Page} page
 * @property {ToolFlow} flow
 * @property {FlowView} view
 * @property {string} tool the display name
 * @property {(key: string, params?: Record<string, string | number>) => string} t texts with `{tool}` filled in
 * @property {() => void} askRemove
 * @property {() => void} askUninstall
 * @property {() => void} askCloseAndUninstall
 */

/** @param {PaneContext} p */
export function backButton(p) {
  return button('secondary', p.t('flow.back'), () => p.page.ctx.store.goHome());
}

/** @param {PaneContext} p */
export function homeButton(p, tone = /** @type {'primary' | 'secondary'} */ ('secondary')) {
  return button(tone, p.t('flow.done.home'), () => p.page.ctx.store.goHome());
}

/**
 * Without a stored key: the way for a user who has one, and the primary one to get one.
 * @param {PaneContext} p
 */
export function keylessButtons(p) {
  const { page, flow } = p;
  return [
    button('secondary', p.t('card.account.link.paste'), () => page.navigate({ name: 'paste', origin: /** @type {any} */ (flow.id) })),
    button('primary', p.t('action.getKey'), () => page.openSignup(), { external: true }),
  ];
}

/**
 * The buttons that end the panes writing the configuration, chosen by the key's access: one
 * primary button, and without a key the way to paste one before it.
 * @param {PaneContext} p
 * @param {string} label the pane's own label when the key is usable
 * @param {() => unknown} action
 */
export function writeButtons(p, label, action) {
  const { page } = p;
  switch (p.view.access) {
    case 'pending':
      return [button('primary', p.t('action.wait'), () => {}, { disabled: true })];
    case 'usable':
      return [button('primary', label, action, { disabled: page.state.busy })];
    case 'none':
      return keylessButtons(p);
    default:
      return [button('primary', p.t('action.fixKey'), () => page.navigate({ name: 'account' }))];
  }
}

/**
 * The text-styled links at the start of a button row.
 * @param {PaneContext} p
 * @param {{ remove: boolean }} which
 */
export function manageLinks(p, { remove }) {
  const disabled = p.page.state.busy;
  return [
    remove && button('link', p.t('flow.manage.remove'), p.askRemove, { class: 'actions__link', disabled }),
    button('link', p.t('flow.manage.uninstall'), p.askUninstall, { class: remove ? undefined : 'actions__link', disabled }),
  ];
}

/**
 * The pane's foot: it stays in view while the body scrolls.
 * @param {...import('../shell/dom.js').Child} buttons
 */
export function actions(...buttons) {
  return paneFoot(...buttons);
}

/** @param {PaneContext} p */
export function consentNotice(p) {
  if (p.flow.id !== 'codex_app') return null;
  return h(
    'div',
    { class: 'notice' },
    h('h3', { class: 'notice__title' }, p.t('codex_app.consent.title')),
    h('p', {}, p.t('codex_app.consent.body')),
  );
}

/** @param {PaneContext} p */
export function foundKeyNotice(p) {
  const { adoptError } = p.flow.state;
  if (!p.view.foundKey && !adoptError) return null;
  return h(
    'div',
    { class: 'notice' },
    h('h3', { class: 'notice__title' }, p.t('flow.diskKey.found.title')),
    h('p', {}, p.t('flow.diskKey.found.body', { masked: p.view.diskMasked })),
    adoptError && banner(p.page.native(adoptError)),
    p.view.foundKey &&
      h(
        'div',
        { class: 'inline-links' },
        button('secondary', p.t('flow.diskKey.use'), () => p.flow.adopt(), { disabled: p.page.state.busy }),
      ),
  );
}

/** @param {PaneContext} p */
function targetSteps(p) {
  const { page } = p;
  switch (p.flow.id) {
    case 'claude_cli':
      return [
        h('p', {}, p.t('claude_cli.next')),
        codeBlock(page, OpenCommands.claudeCli),
        h('p', { class: 'pane__hint' }, p.t('claude_cli.nextCheck', { url: page.ctx.brand.gatewayHost })),
      ];
    case 'codex_cli':
      return [h('p', {}, p.t('codex_cli.next')), codeBlock(page, OpenCommands.codexCli), h('p', { class: 'pane__hint' }, p.t('codex_cli.note'))];
    case 'claude_app':
      return [h('p', {}, p.t('claude_app.next')), h('p', { class: 'pane__hint' }, p.t('claude_app.hint'))];
    default:
      return [h('p', {}, p.t('codex_app.next'))];
  }
}

/** @param {PaneContext} p */
export function nextStep(p) {
  return h(
    'div',
    { class: 'next' },
    h('h3', { class: 'next__title' }, p.t('flow.done.next')),
    h('p', {}, p.t('flow.next.open')),
    h(
      'details',
      {
        class: 'details',
        // Opened at the foot of a small window, its steps would lie below what the pane shows.
        onToggle: (/** @type {Event} */ event) => {
          const details = /** @type {HTMLDetailsElement} */ (event.currentTarget);
          if (details.open) details.scrollIntoView({ block: 'nearest' });
        },
      },
      h('summary', {}, p.t(p.view.app ? 'flow.next.trouble' : 'flow.next.terminal')),
      ...targetSteps(p),
    ),
  );
}

/**
 * @param {PaneContext} p
 * @param {import('../shell/errors.js').Warning[]} warnings
 */
export function warningsBlock(p, warnings) {
  if (warnings.length === 0) return [];
  return [
    h('h3', { class: 'next__title' }, p.t('flow.done.warnings')),
    h('ul', { class: 'done-list flow__warnings' }, ...warnings.map((w) => h('li', {}, p.page.native(w)))),
  ];
}

/**
 * A line that names a path: shown with the path shortened in the middle, the whole line kept
 * for hovering and for the details; a hint under it says what the path is.
 * @typedef {{ text: string, full: string, hint?: string | null }} PathLine
 */

/**
 * @param {PaneContext} p
 * @param {string} key a text with `{path}`
 * @param {string} path
 * @returns {PathLine}
 */
export function pathLine(p, key, path) {
  return { text: p.t(key, { path: shortPath(path) }), full: p.t(key, { path }) };
}

/**
 * A list of lines; those whose path was shortened show it whole on hover, and a disclosure
 * holds every line whole, to read or to copy.
 * @param {PaneContext} p
 * @param {(string | PathLine)[]} lines
 * @param {string} className
 */
export function pathList(p, lines, className) {
  const items = lines.map((line) => (typeof line === 'string' ? { text: line, full: line } : line));
  const shortened = items.some((item) => item.text !== item.full);
  const whole = items.map((item) => item.full).join('\n');
  return [
    h(
      'ul',
      { class: `done-list ${className}` },
      ...items.map((item) =>
        h(
          'li',
          { title: item.text === item.full ? null : item.full },
          item.text,
          'hint' in item && item.hint && h('span', { class: 'done-list__hint' }, item.hint),
        ),
      ),
    ),
    shortened &&
      h(
        'details',
        { class: 'details' },
        h('summary', {}, p.t('flow.error.details')),
        h('pre', { class: 'details__pre' }, whole),
        h(
          'div',
          { class: 'inline-links' },
          button('secondary', p.t('flow.error.copyDetails'), () => copyDetails(p.page, { target: p.flow.id, paths: whole }).catch(() => {})),
        ),
      ),
  ];
}

/**
 * The paths a tool left behind, each with the line that says what it is and whether to delete it.
 * @param {PaneContext} p
 * @param {string[]} paths
 * @param {string} className
 */
export function leftoverList(p, paths, className) {
  return pathList(
    p,
    paths.map((path) => {
      const key = leftoverKey(path);
      return { ...pathLine(p, 'uninstall.done.kept', path), hint: key && p.t(key) };
    }),
    className,
  );
}

/**
 * What a change did, file by file, folded under "Detalhes técnicos": each line whole, to read
 * or to copy for support.
 * @param {PaneContext} p
 * @param {(string | PathLine)[]} lines
 */
export function technicalDetails(p, lines) {
  if (lines.length === 0) return null;
  const whole = lines.map((line) => (typeof line === 'string' ? line : line.full));
  return h(
    'details',
    { class: 'details flow__technical' },
    h('summary', {}, p.t('flow.error.details')),
    h('h3', { class: 'next__title' }, p.t('flow.done.whatWasDone')),
    h('ul', { class: 'done-list flow__done' }, ...whole.map((line) => h('li', {}, line))),
    h(
      'div',
      { class: 'inline-links' },
      button('secondary', p.t('flow.error.copyDetails'), () => copyDetails(p.page, { target: p.flow.id, paths: whole.join('\n') }).catch(() => {})),
    ),
  );
}

/**
 * @param {PaneContext} p
 * @param {(string | PathLine)[]} lines
 */
export function whatWasDone(p, lines) {
  if (lines.length === 0) return [];
  return [h('h3', { class: 'next__title' }, p.t('flow.done.whatWasDone')), ...pathList(p, lines, 'flow__done')];
}
