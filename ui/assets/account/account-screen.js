// The account screen: the stored key's state, what to do about it, the tools on this computer,
// taking the product out of every tool, and signing out.
import { detectAll } from '../model/detection.js';
import { toolCardModel } from '../model/card-model.js';
import { announcer, banner, progressIndicator, signupNotice, statusLine } from '../shell/blocks.js';
import { button } from '../shell/button.js';
import { confirmDialog, copyDetails, restartConfirmation } from '../shell/dialog.js';
import { h } from '../shell/dom.js';
import { captureView, paneFoot, restoreView, scrollPane } from '../shell/pane.js';
import { errorWords, failureText, normalizeError } from '../shell/errors.js';
import { isConfiguredByUs, keyAccess } from '../shell/state.js';
import { accountStatusLine } from './account-card.js';
import { adoptDiskKey, checkStoredKey, checkStoredKeyIfDue, sendAccountEvent } from '../model/key-checks.js';
import { advanceAccountScreen, initialAccountScreen } from './account-screen-state.js';
import { removalView, removeFromTools } from './remove-all.js';
import { appsToRestart, signOutNotice } from './sign-out.js';

/** @typedef {import('../shell/page.js').Page} Page */
/** @typedef {import('../shell/page.js').ScreenController} ScreenController */
/** @typedef {import('../shell/state.js').AccountStatus} AccountStatus */

/**
 * What a pane shows: its title, the body that scrolls and the foot that stays in view.
 * @typedef {{ title: string, body: import('../shell/dom.js').Child[], foot: import('../shell/dom.js').Child }} AccountPane
 */

/**
 * The time of the last check, hours and minutes with two digits each.
 * @param {string} language
 * @param {number} at milliseconds
 */
export function checkedAtText(language, at) {
  return new Intl.DateTimeFormat(language, { hour: '2-digit', minute: '2-digit' }).format(new Date(at));
}

/**
 * @param {Page} page
 * @returns {ScreenController}
 */
export function accountScreen(page) {
  const { ctx } = page;
  const element = h('div', { class: 'detail-host' });
  let state = initialAccountScreen();
  let disposed = false;

  /**
   * The screen's buttons all wait while the page is busy.
   * @param {import('../shell/button.js').ButtonLook} look
   * @param {string} text
   * @param {() => unknown} onClick
   * @param {{ external?: boolean, class?: string }} [options]
   */
  const busyButton = (look, text, onClick, options = {}) => button(look, text, onClick, { ...options, disabled: page.state.busy });
  const configured = () => ctx.brand.toolIds.filter((id) => isConfiguredByUs(page.state.detect[id]));
  const check = () => void checkStoredKey(ctx, { silent: false });
  const paste = () => page.navigate({ name: 'paste', origin: null });
  const signup = () => page.openSignup();
  const panel = () => page.openExternal(ctx.brand.loginPageUrl);
  /** @param {import('./account-screen-state.js').AccountScreenEvent} event */
  const dispatch = (event) => {
    if (disposed) return;
    const before = state;
    state = advanceAccountScreen(before, event);
    if (state !== before) repaint();
  };

  /** @param {boolean} remove */
  async function signOut(remove) {
    const count = configured().length;
    dispatch({ type: 'sign_out_started' });
    ctx.store.set({ busy: true });
    let answer;
    try {
      answer = await ctx.services.invoke('sign_out', { removeFromTargets: remove });
    } catch (raw) {
      ctx.log(failureText.signOut(), raw);
      const error = normalizeError(raw);
      ctx.store.set({ busy: false });
      dispatch({ type: 'sign_out_failed', remove, error: `${error.kind}: ${error.message}` });
      return;
    }
    try {
      await restartConfirmation(page, appsToRestart(answer));
    } catch (error) {
      ctx.log(failureText.restart(), error);
    }
    sendAccountEvent(ctx, { type: 'signed_out' });
    await detectAll(ctx, { silent: true });
    ctx.store.set({ busy: false, homeNotice: signOutNotice(answer, remove, count), signupOpened: false });
    ctx.store.goHome();
  }

  /**
   * @param {string[]} ids
   * @param {boolean} fresh a run over every configured tool, not the retry of one row
   */
  async function remove(ids, fresh) {
    dispatch({ type: 'removal_started', fresh });
    const restart = await removeFromTools(ctx, ids, dispatch);
    try {
      await restartConfirmation(page, restart);
    } catch (error) {
      ctx.log(failureText.restart(), error);
    }
    if (!disposed) repaint();
  }

  async function confirmRemoveAll() {
    const ids = configured();
    const yes = await confirmDialog(page, {
      title: ids.length === 1 ? page.t('confirm.removeAll.title.one') : page.t('confirm.removeAll.title', { n: ids.length }),
      body: page.t('confirm.removeAll.body', { tools: ids.map((id) => page.toolName(id)).join(', ') }),
      confirm: page.t('confirm.removeAll.yes'),
      cancel: page.t('action.cancel'),
    });
    // The tools may have changed while the question was open.
    const still = configured();
    if (!yes || disposed || still.length === 0) return;
    await remove(still, true);
  }

  /** @param {string} id */
  async function adopt(id) {
    dispatch({ type: 'adopt_started' });
    ctx.store.set({ busy: true });
    try {
      await adoptDiskKey(ctx, id);
      await detectAll(ctx, { silent: true });
    } catch (raw) {
      ctx.log(failureText.adopt(id), raw);
      dispatch({ type: 'adopt_failed', error: errorWords(normalizeError(raw)) });
    } finally {
      ctx.store.set({ busy: false });
    }
  }

  /** A working key written in a tool, offered when no key is stored. */
  function foundKeyNotice() {
    const shown = page.state;
    if (shown.account.status !== 'none') return null;
    const id = ctx.brand.toolIds.find(
      (tool) => (shown.detect[tool] === 'vantrel' || shown.detect[tool] === 'vantrel_other_key') && shown.diskKey[tool].verdict === 'ok',
    );
    if (!id) return null;
    return h(
      'div',
      { class: 'found-key' },
      h('h3', { class: 'pane__subtitle' }, page.t('flow.diskKey.found.title')),
      h('p', { class: 'pane__body' }, page.t('flow.diskKey.found.body', { masked: shown.diskKey[id].masked ?? '' })),
      state.adoptError && banner(page.native(state.adoptError)),
      busyButton('secondary', page.t('flow.diskKey.use'), () => void adopt(id)),
    );
  }

  /** @param {AccountStatus} status */
  function statusButtons(status) {
    const t = (/** @type {string} */ key) => page.t(key);
    switch (status) {
      case 'ok':
        return [busyButton('secondary', t('account.recheck'), check), busyButton('primary', t('account.openPanel'), panel, { external: true })];
      case 'trial_ended':
        return [
          busyButton('secondary', t('account.subscribed'), check),
          busyButton('primary', t('card.account.action.subscribe'), () => page.openExternal(ctx.brand.pricingUrl), { external: true }),
        ];
      case 'rejected':
        return [
          busyButton('secondary', t('account.recheck'), check),
          busyButton('secondary', t('account.openPanel'), panel, { external: true }),
          busyButton('primary', t('card.account.action.useOther'), paste),
        ];
      case 'offline':
        return [busyButton('secondary', t('account.openPanel'), panel, { external: true }), busyButton('primary', t('action.retry'), check)];
      case 'unreadable':
        return [busyButton('secondary', t('card.account.link.pasteAgain'), paste), busyButton('primary', t('action.retry'), check)];
      case 'none':
        return [
          busyButton('secondary', t('account.other.paste'), paste),
          busyButton('primary', t('card.account.action.new'), signup, { external: true }),
        ];
      case 'checking':
        return [];
    }
  }

  function mainPane() {
    const { account } = page.state;
    const status = account.status;
    const access = keyAccess(account);
    const other =
      status !== 'none' && status !== 'checking' && status !== 'unreadable'
        ? [
            h('h3', { class: 'pane__subtitle' }, page.t('account.other.title')),
            h(
              'div',
              { class: 'inline-links' },
              status !== 'rejected' && busyButton('secondary', page.t('account.other.paste'), paste),
              status !== 'trial_ended' && busyButton('secondary', page.t('account.other.signup'), signup, { external: true }),
            ),
          ]
        : [];
    const machine = ctx.brand.toolIds.map((id) => {
      const model = toolCardModel({ status: page.state.detect[id], access, open: 'idle', verdict: page.state.diskKey[id].verdict });
      return h('li', { 'data-target': id }, `${page.toolName(id)}: ${page.t(model.statusKey)}`);
    });
    // Beside the tools it acts on and with what it does, so that it does not read as removing this app.
    const removeAll =
      configured().length > 0 &&
      h(
        'div',
        { class: 'account__remove-all' },
        busyButton('link', page.t('account.removeAll'), confirmRemoveAll),
        h('p', { class: 'pane__hint' }, page.t('account.removeAll.hint')),
      );
    const links = [account.masked && busyButton('link', page.t('account.signOut'), () => dispatch({ type: 'sign_out_asked' }))];
    const buttons = statusButtons(status);
    // The status's own buttons and the account's links stay in view; the rest scrolls.
    return {
      title: page.t(`account.${status}.title`),
      body: [
        h('p', { class: 'pane__body' }, page.t(`account.${status}.body`)),
        signupNotice(page),
        foundKeyNotice(),
        ...other,
        h('h3', { class: 'pane__subtitle' }, page.t('account.machine.title')),
        h('ul', { class: 'account__machine' }, ...machine),
        removeAll,
      ],
      foot:
        buttons.length > 0 || links.some(Boolean)
          ? paneFoot(links.some(Boolean) && h('div', { class: 'actions__links' }, ...links), ...buttons)
          : null,
    };
  }

  function removeAllPane() {
    const { removal } = state;
    const view = removalView(removal, ctx.brand.toolIds);
    const title = view.removing ? page.t('removeAll.title') : page.t('removeAll.summary', { ok: view.ok, n: view.n });
    const rows = view.ids.map((id) => {
      const row = removal.rows[id];
      const failed = row === 'failed';
      return h(
        'li',
        { class: `removal__row removal__row--${row}`, 'data-target': id },
        h('span', {}, `${page.toolName(id)}: ${page.t(`removeAll.row.${row}`)}`),
        failed && ' ',
        failed && busyButton('link', page.t('removeAll.row.retry'), () => remove([id], false)),
        failed && h('span', { class: 'removal__error' }, page.native(removal.errors[id] ?? '')),
      );
    });
    return {
      title,
      body: [h('ul', { class: 'removal__rows' }, ...rows), view.removing && progressIndicator(page, page.t('removeAll.title'))],
      foot: view.removing ? null : paneFoot(busyButton('primary', page.t('flow.back'), () => dispatch({ type: 'back' }))),
    };
  }

  function signOutConfirmPane() {
    const n = configured().length;
    // With tools configured, leaving their files as they are is the safer of the two ways out:
    // it stands as the usual choice, and only the removal keeps the danger colour.
    return {
      title: page.t('signOut.title'),
      body: [
        h('p', { class: 'pane__body' }, page.t('signOut.body', { masked: page.state.account.masked ?? '' })),
        n > 0 && h('div', { class: 'notice' }, h('p', {}, n === 1 ? page.t('signOut.targets.one') : page.t('signOut.targets', { n }))),
      ],
      foot: paneFoot(
        busyButton('secondary', page.t('signOut.cancel'), () => dispatch({ type: 'back' })),
        n > 0 && busyButton('danger', page.t('signOut.confirmAndRemove'), () => void signOut(true)),
        busyButton(n > 0 ? 'primary' : 'danger', page.t('signOut.confirm'), () => void signOut(false)),
      ),
    };
  }

  /** @param {{ remove: boolean, error: string }} failed */
  function signOutErrorPane({ remove, error }) {
    return {
      title: page.t('signOut.title'),
      body: [banner(page.t('signOut.error'))],
      foot: paneFoot(
        busyButton('secondary', page.t('flow.back'), () => dispatch({ type: 'back' })),
        busyButton('secondary', page.t('flow.error.copyDetails'), () => {
          void copyDetails(page, { action: 'sign_out', message: error }).catch(() => {});
        }),
        busyButton('primary', page.t('action.retry'), () => void signOut(remove)),
      ),
    };
  }

  /** @returns {AccountPane} */
  function paneContent() {
    const { mode } = state;
    switch (mode.name) {
      case 'main':
        return mainPane();
      case 'remove_all':
        return removeAllPane();
      case 'sign_out_confirm':
        return signOutConfirmPane();
      case 'sign_out_running':
        return { title: page.t('signOut.running'), body: [progressIndicator(page, page.t('signOut.running'))], foot: null };
      case 'sign_out_error':
        return signOutErrorPane(mode);
    }
  }

  function repaint() {
    const { account } = page.state;
    const line = accountStatusLine(account.status);
    const pane = paneContent();
    const kept = captureView(element, element.getAttribute('data-mode') ?? '');
    element.setAttribute('data-mode', state.mode.name);
    element.replaceChildren(
      h(
        'div',
        { class: 'detail' },
        h(
          'aside',
          { class: 'detail__side' },
          h('p', { class: 'card__overline' }, page.t('account.overline')),
          h('h1', { class: 'detail__title' }, page.t('account.title')),
          statusLine(line.glyph, page.t(line.statusKey, { masked: account.masked ?? '' }), line.tone),
          account.checkedAt !== null &&
            account.status !== 'checking' &&
            h('p', { class: 'pane__hint' }, page.t('account.checkedAt', { time: checkedAtText(page.language, account.checkedAt) })),
        ),
        scrollPane({}, { head: [announcer(pane.title)], body: [h('h2', { class: 'pane__title' }, pane.title), ...pane.body], foot: pane.foot }),
      ),
    );
    restoreView(element, kept, state.mode.name);
  }

  void checkStoredKeyIfDue(ctx);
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
