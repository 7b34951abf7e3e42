// The confirmation dialog (a real modal) and the restart question built on it.
import { button } from './button.js';
import { h } from './dom.js';
import { failureText, warningWords } from './errors.js';

/** @typedef {import('./page.js').Page} Page */

/**
 * Asks a question; true only when closed by confirm. Cancel and Escape answer false.
 * @param {Page} page
 * @param {{ title: string, body: string, confirm: string, cancel: string }} texts
 * @returns {Promise<boolean>}
 */
export function confirmDialog(page, texts) {
  return new Promise((resolve) => {
    const returnTo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const titleId = `dialog-title-${++dialogCount}`;
    const cancel = button('secondary', texts.cancel, () => close(false));
    const confirm = button('danger', texts.confirm, () => close(true));
    const dialog = h(
      'dialog',
      { class: 'dialog', 'aria-labelledby': titleId, 'aria-modal': 'true' },
      h('h2', { class: 'dialog__title', id: titleId }, texts.title),
      h('p', { class: 'dialog__body' }, texts.body),
      h('div', { class: 'dialog__actions' }, cancel, confirm),
    );
    let answer = false;
    const close = (/** @type {boolean} */ value) => {
      answer = value;
      dialog.close();
    };
    dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      close(false);
    });
    dialog.addEventListener('close', () => {
      dialog.remove();
      page.openDialogs -= 1;
      if (page.openDialogs === 0) document.documentElement.removeAttribute('data-asking');
      if (returnTo && returnTo.isConnected) returnTo.focus({ preventScroll: true });
      resolve(answer);
    });
    page.openDialogs += 1;
    // Whatever runs behind the question now waits for its answer, and says so (see progress).
    document.documentElement.setAttribute('data-asking', '');
    document.body.append(dialog);
    dialog.showModal();
    cancel.focus();
  });
}
let dialogCount = 0;

const RESTARTABLE = new Set(['claude_app', 'codex_app']);

/**
 * Offers to close and reopen the apps whose change needs a restart; yields the warnings to show.
 * @param {Page} page
 * @param {string[]} ids
 * @returns {Promise<import('./errors.js').Warning[]>}
 */
export async function restartConfirmation(page, ids) {
  const targets = ids.filter((id) => RESTARTABLE.has(id));
  if (targets.length === 0) return [];
  const names = targets.map((id) => page.toolName(id));
  const yes = await confirmDialog(page, {
    title: page.t('confirm.closeApp.title', { tool: names.join(', ') }),
    body: page.t('confirm.closeApp.body'),
    confirm: page.t('confirm.closeApp.yes'),
    cancel: page.t('confirm.closeApp.no'),
  });
  if (!yes) {
    return names.map((tool) => ({ message: page.t('flow.done.restartDeclined', { tool }), code: 'flow.done.restartDeclined', params: { tool } }));
  }
  /** @type {import('./errors.js').Warning[]} */
  const warnings = [];
  // A failure reaches the caller, which decides whether it only logs it.
  for (const id of targets) {
    const answer = await page.ctx.services.invoke('restart_target', { id });
    warnings.push(...warningWords(answer));
  }
  return warnings;
}

/**
 * Copies a record's fields, the app version and the web view's agent, one line each.
 * @param {Page} page
 * @param {Record<string, string>} record
 */
export async function copyDetails(page, record) {
  let version = 'unknown';
  try {
    version = String(await page.ctx.services.appVersion());
  } catch (error) {
    page.ctx.log(failureText.version(), error);
  }
  const lines = Object.entries(record).map(([name, value]) => `${name}: ${value}`);
  lines.push(`app: ${version}`, `agent: ${navigator.userAgent}`);
  await page.copyText(lines.join('\n'));
}
