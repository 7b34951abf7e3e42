// The page: language, render cycle, routes and their controllers, Escape and window focus.
import { BASE_TABLES, buildTable, translate, wordNativeText } from '../catalogue/catalogue.js';
import { languagePreferenceKey } from './brand.js';
import { h, FOCUSABLE } from './dom.js';
import { failureText } from './errors.js';
import { chooseLanguage } from './language.js';
import { routeSignature } from './state.js';
import { topbar } from './topbar.js';

/** @typedef {import('./context.js').PageContext} PageContext */
/** @typedef {import('./state.js').Route} Route */
/** @typedef {import('./constants.js').Language} Language */

/**
 * A screen that keeps its own element while its route signature stays the same.
 * @typedef {object} ScreenController
 * @property {HTMLElement} element what the screen shows under the top bar; a repaint may put a new
 *   element in its place in the document
 * @property {() => void} repaint
 * @property {() => void} dispose
 * @property {boolean} reactive repainted on every change of the page state
 */

/** @typedef {(page: Page, route: Route) => ScreenController} ScreenFactory */

/**
 * What the page itself starts: the detection of every shown tool and the check of the stored key,
 * with the check due again when the window comes back to the front.
 * @typedef {object} PageChecks
 * @property {(ctx: PageContext, variant: { silent: boolean }) => Promise<unknown>} detectAll
 * @property {(ctx: PageContext, options: { silent: boolean }) => Promise<unknown>} checkStoredKey
 * @property {(ctx: PageContext) => Promise<unknown> | void} checkStoredKeyIfDue
 */

export class Page {
  /**
   * @param {PageContext} ctx
   * @param {HTMLElement} root the `app` element
   * @param {Partial<Record<Route['name'], ScreenFactory>>} screens the controller of each route
   * @param {PageChecks} checks
   */
  constructor(ctx, root, screens, checks) {
    this.ctx = ctx;
    this.root = root;
    this.screens = screens;
    this.checks = checks;
    // Each language's table is built when it is first shown; start-up builds only one.
    /** @type {Map<Language, import('../catalogue/catalogue.js').MessageTable>} */
    this.tables = new Map();
    /** @type {Language} */
    this.language = chooseLanguage(this.readPreference());
    this.openDialogs = 0;
    /** @type {ScreenController | null} */
    this.controller = null;
    /** @type {string | null} */
    this.signature = null;
    /** @type {Language | null} */
    this.renderedLanguage = null;
    this.rendering = false;
    this.renderAgain = false;
    // A screen repainted between a press and its release would swallow the click: the button
    // pressed is gone when the release comes. Repaints wait while a pointer is held on the page.
    this.pressed = false;
    this.repaintAfterPress = false;
  }

  /**
   * Start-up, in order: language, render on change, Escape, presses, window focus, first render,
   * key check.
   */
  start() {
    document.documentElement.lang = this.language;
    this.ctx.store.onChange = () => this.render();
    document.addEventListener('keydown', (event) => this.onKeyDown(event));
    document.addEventListener('pointerdown', (event) => this.startPress(event), true);
    for (const end of ['pointerup', 'pointercancel']) document.addEventListener(end, () => this.endPress(), true);
    // A release the page never saw (it went to a menu or another window) ends the press too.
    document.addEventListener('pointermove', (event) => event.buttons === 0 && this.endPress(), true);
    window.addEventListener('blur', () => this.endPress());
    window.addEventListener('focus', () => this.onWindowFocus());
    this.render();
    return this.checks.checkStoredKey(this.ctx, { silent: false });
  }

  get state() {
    return this.ctx.store.state;
  }

  /**
   * @param {string} key
   * @param {import('../catalogue/catalogue.js').MessageParams} [params]
   */
  t(key, params) {
    return translate(this.table(), key, params);
  }

  /**
   * A native text in the current language; its Portuguese message when the page does not know
   * its key.
   * @param {import('../catalogue/catalogue.js').NativeWords | string} words
   */
  native(words) {
    if (typeof words === 'string') return words;
    return wordNativeText(this.table(), words) ?? words.message;
  }

  /** The current language's table. */
  table() {
    let table = this.tables.get(this.language);
    if (!table) {
      table = buildTable(this.ctx.brand, this.language, BASE_TABLES[this.language]);
      this.tables.set(this.language, table);
    }
    return table;
  }

  /** @param {string} id */
  toolName(id) {
    return this.t(`tool.${id}`);
  }

  readPreference() {
    try {
      return this.ctx.services.storage.getItem(languagePreferenceKey(this.ctx.brand));
    } catch {
      return null;
    }
  }

  /** @param {Language} language */
  setLanguage(language) {
    try {
      this.ctx.services.storage.setItem(languagePreferenceKey(this.ctx.brand), language);
    } catch {
      // The choice still holds for this run.
    }
    this.language = language;
    document.documentElement.lang = language;
    this.render();
  }

  /** @param {string} address */
  openExternal(address) {
    Promise.resolve()
      .then(() => this.ctx.services.openUrl(address))
      .catch((error) => this.ctx.log(failureText.browser(), error));
  }

  /** Opens the sign-up page; the screens then say where it went and what to do with the key. */
  openSignup() {
    this.openExternal(this.ctx.brand.signupPageUrl);
    this.ctx.store.set({ signupOpened: true });
    // Screens that repaint only on their own events show the note at once too.
    if (this.controller && !this.controller.reactive) this.controller.repaint();
  }

  openSetupPage() {
    this.ctx.services.invoke('open_setup_page').catch((error) => this.ctx.log(failureText.setupPage(), error));
  }

  /** @param {string} text */
  async copyText(text) {
    try {
      await this.ctx.services.writeClipboard(text);
    } catch (error) {
      this.ctx.log(failureText.copy(), error);
      throw error;
    }
  }

  /** @param {Route} route */
  navigate(route) {
    this.ctx.store.navigate(route);
  }

  render() {
    if (this.pressed) {
      this.repaintAfterPress = true;
      return;
    }
    if (this.rendering) {
      this.renderAgain = true;
      return;
    }
    this.rendering = true;
    try {
      do {
        this.renderAgain = false;
        this.renderOnce();
      } while (this.renderAgain);
    } finally {
      this.rendering = false;
    }
  }

  renderOnce() {
    const focused = focusIdentity(this.root);
    document.title = this.t('app.title');
    const route = this.state.route;
    const signature = routeSignature(route);
    const routeChanged = signature !== this.signature;
    if (routeChanged) {
      this.controller?.dispose();
      this.controller = this.createController(route);
      this.signature = signature;
    }
    const controller = /** @type {ScreenController} */ (this.controller);

    const languageChanged = this.renderedLanguage !== null && this.renderedLanguage !== this.language;
    this.renderedLanguage = this.language;
    if (languageChanged || controller.reactive) controller.repaint();
    // Built beside the controller's element, which joins the screen only when it is new. Home has
    // no way back: it is where back leads.
    const home = route.name === 'home';
    const screen = h('div', { class: home ? 'screen screen--home' : 'screen' }, topbar(this, { back: !home }));
    if (routeChanged || !this.root.firstElementChild) screen.append(controller.element);
    screen.classList.add('screen--enter');
    const shown = this.root.firstElementChild;
    if (routeChanged || !shown) {
      this.root.replaceChildren(screen);
    } else {
      // The screen element stays for the whole route, so that later renders (the first one often
      // follows in the same task) never cut or drop its entry slide. The controller's element
      // stays in the document too (taken out, it would lose where its pane was scrolled to).
      shown.className = screen.className;
      for (const node of [...shown.childNodes]) if (node !== controller.element) node.remove();
      shown.prepend(...[...screen.childNodes].filter((node) => node !== controller.element));
      if (controller.element.parentNode !== shown) shown.append(controller.element);
    }
    if (!routeChanged && focused) restoreFocus(this.root, focused);
  }

  /** @param {Route} route */
  createController(route) {
    const factory = this.screens[route.name];
    if (factory) return factory(this, route);
    // A route whose screen this build lacks shows its frame only.
    return { element: h('div', { class: 'detail-host' }), repaint() {}, dispose() {}, reactive: false };
  }

  /**
   * Only a press on a button or link holds repaints: that is what a click completes. A list's
   * own menu takes the release, so a press there must not hold anything.
   * @param {PointerEvent} event
   */
  startPress(event) {
    if (event.target instanceof Element && event.target.closest('button, a[href]')) this.pressed = true;
  }

  /** The held repaint comes after the click that the release completes, on a later task. */
  endPress() {
    if (!this.pressed) return;
    this.pressed = false;
    if (!this.repaintAfterPress) return;
    this.repaintAfterPress = false;
    this.ctx.setTimer(() => this.render(), 0);
  }

  /** @param {KeyboardEvent} event */
  onKeyDown(event) {
    if (event.key !== 'Escape') return;
    if (this.state.busy || this.state.route.name === 'home' || this.openDialogs > 0) return;
    this.ctx.store.goHome();
  }

  onWindowFocus() {
    void this.checks.checkStoredKeyIfDue(this.ctx);
    if (!this.state.busy) void this.checks.detectAll(this.ctx, { silent: true });
  }
}

/** @param {Element} el */
function identityOf(el) {
  const label = el.id || el.getAttribute('aria-label') || (el.textContent ?? '').trim();
  return `${el.tagName}|${label}`;
}

/** @param {HTMLElement} root */
function focusIdentity(root) {
  const active = document.activeElement;
  if (!active || !root.contains(active) || !active.matches(FOCUSABLE)) return null;
  return identityOf(active);
}

/**
 * @param {HTMLElement} root
 * @param {string} identity
 */
function restoreFocus(root, identity) {
  for (const el of root.querySelectorAll(FOCUSABLE)) {
    if (identityOf(el) === identity) {
      /** @type {HTMLElement} */ (el).focus({ preventScroll: true });
      return;
    }
  }
}
