// The home screen: the account card, one card per shown tool, other tools and the contact strip.
import { accountCard } from '../account/account-card-view.js';
import { signupNotice, statusLine } from '../shell/blocks.js';
import { supportChatUrl } from '../shell/brand.js';
import { button } from '../shell/button.js';
import { h } from '../shell/dom.js';
import { watchOverflow } from '../shell/pane.js';
import { whatsappGlyph } from '../shell/glyphs.js';
import { supportCopyButton } from '../flow/working-blocks.js';
import { askRestartOnce, restartNow, supportSummary, workingState } from '../model/working.js';
import { keyAccess } from '../shell/state.js';
import { toolCardModel } from '../model/card-model.js';
import { detectAll, detectTarget, openTarget } from '../model/detection.js';

/** @typedef {import('../shell/page.js').Page} Page */
/** @typedef {import('../shell/page.js').ScreenController} ScreenController */
/** @typedef {import('../model/card-model.js').CardIntent} CardIntent */

/**
 * @param {Page} page
 * @param {string} id
 * @param {CardIntent} intent
 */
function act(page, id, intent) {
  const target = /** @type {import('../shell/brand.js').TargetId} */ (id);
  switch (intent) {
    case 'wait':
      return;
    case 'retry':
      void detectTarget(page.ctx, id, { silent: false });
      return;
    case 'get_key':
      page.openSignup();
      return;
    case 'paste':
      page.navigate({ name: 'paste', origin: target });
      return;
    case 'fix_key':
      page.navigate({ name: 'account' });
      return;
    case 'subscribe':
      page.openExternal(page.ctx.brand.pricingUrl);
      return;
    case 'open_detail':
    case 'manage':
      page.navigate({ name: 'tool', id: target });
      return;
    case 'open':
      void openTarget(page.ctx, id);
      return;
    case 'open_error':
      page.navigate({ name: 'tool', id: target, panel: 'open_error' });
      return;
  }
}

/**
 * A configured app whose change waits for its restart: the card says so, and its button restarts
 * it instead of bringing the old configuration to the front.
 * @param {Page} page
 * @param {string} id
 * @param {import('../model/card-model.js').CardModel} model
 * @returns {import('../model/card-model.js').CardModel & { restart?: boolean }}
 */
function waitingRestart(page, id, model) {
  if (model.intent !== 'open' || id !== 'claude_app') return model;
  askRestartOnce(page.ctx, id);
  if (!workingState(page.ctx).restartPending[id]) return model;
  return { ...model, glyph: 'warn', tone: 'plain', statusKey: 'working.restart.waiting', actionKey: 'working.restart.action', restart: true };
}

/** @type {ReadonlySet<CardIntent>} */
const LEAVES_FOR_BROWSER = new Set(['get_key', 'subscribe']);

/**
 * @param {Page} page
 * @param {string} id
 */
export function toolCard(page, id) {
  const state = page.state;
  const model = waitingRestart(
    page,
    id,
    toolCardModel({
      status: state.detect[id],
      access: keyAccess(state.account),
      open: state.open[id],
      verdict: state.diskKey[id].verdict,
    }),
  );
  const tool = page.toolName(id);
  return h(
    'article',
    { class: 'card', 'data-target': id },
    h('p', { class: 'card__overline' }, page.t(`card.${id}.overline`)),
    h('h2', { class: 'card__title' }, page.t(`card.${id}.title`)),
    h('p', { class: 'card__desc' }, page.t(`card.${id}.desc`)),
    statusLine(model.glyph, page.t(model.statusKey, { tool }), model.tone, 'card__status'),
    h(
      'div',
      { class: 'card__foot' },
      button('primary', page.t(model.actionKey), () => (model.restart ? void restartNow(page.ctx, id) : act(page, id, model.intent)), {
        disabled: model.disabled,
        'aria-label': model.intent === 'open' && !model.restart ? page.t('action.open.aria', { tool }) : null,
        external: LEAVES_FOR_BROWSER.has(model.intent),
      }),
      model.link && button('link', page.t(model.link.key), () => model.link && act(page, id, model.link.intent), { class: 'card__link' }),
    ),
  );
}

/** @param {Page} page */
function othersCard(page) {
  return h(
    'article',
    { class: 'card card--others' },
    h('p', { class: 'card__overline' }, page.t('card.others.overline')),
    h('h2', { class: 'card__title' }, page.t('card.others.title')),
    h('p', { class: 'card__desc' }, page.t('card.others.desc')),
    h(
      'div',
      { class: 'card__foot card__foot--end' },
      button('secondary', page.t('card.others.action'), () => page.openSetupPage(), { external: true }),
    ),
  );
}

/**
 * The support chat, its greeting followed by the short form of the support summary (the greeting
 * alone when the summary cannot be made).
 * @param {Page} page
 */
async function openSupportChat(page) {
  let text = page.t('contact.message');
  try {
    const { brief } = await supportSummary(page.ctx, null);
    if (brief) text = `${text}\n\n${brief}`;
  } catch (error) {
    page.ctx.log('falha ao compor as informações para o suporte', error);
  }
  page.openExternal(supportChatUrl(page.ctx.brand, text));
}

/** @param {Page} page */
function contactStrip(page) {
  return h(
    'aside',
    { class: 'contact', 'aria-label': page.t('contact.title') },
    h('span', { class: 'contact__logo', 'aria-hidden': 'true' }, whatsappGlyph()),
    h('p', { class: 'contact__text' }, h('strong', { class: 'contact__title' }, page.t('contact.title')), ` ${page.t('contact.desc')}`),
    button('secondary', page.t('contact.action'), () => openSupportChat(page), { class: 'btn--compact', external: true }),
    supportCopyButton(page, null),
  );
}

/** @param {Page} page */
function homeContent(page) {
  const notice = page.state.homeNotice;
  return watchOverflow(
    h(
      'div',
      { class: 'home' },
      h('h1', { class: 'home__heading' }, page.t('home.heading')),
      notice
        ? h('div', { class: 'notice home__notice', role: 'alert' }, h('p', {}, page.t(notice.key, notice.params)))
        : (signupNotice(page) ?? h('p', { class: 'home__sub' }, page.t('home.subheading'))),
      h('div', { class: 'grid' }, accountCard(page), ...page.ctx.brand.toolIds.map((id) => toolCard(page, id)), othersCard(page)),
      contactStrip(page),
    ),
  );
}

/**
 * Home detects every tool again each time it is shown, and is built again on every change, at the
 * place it was scrolled to.
 * @param {Page} page
 * @returns {ScreenController}
 */
export function homeScreen(page) {
  void detectAll(page.ctx, { silent: true });
  const controller = {
    element: homeContent(page),
    repaint() {
      const shown = controller.element;
      controller.element = homeContent(page);
      if (!shown.parentNode) return;
      const scroll = shown.scrollTop;
      shown.replaceWith(controller.element);
      if (scroll) controller.element.scrollTop = scroll;
    },
    dispose() {},
    reactive: true,
  };
  return controller;
}
