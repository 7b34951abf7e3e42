// Holds the page state; every change merges fields and tells the listener (the render cycle)
// at once.
import { HOME_ROUTE } from './state.js';

/** @typedef {import('./state.js').PageState} PageState */
/** @typedef {import('./state.js').Route} Route */

export class Store {
  /** @param {PageState} initial */
  constructor(initial) {
    /** @type {PageState} */
    this.state = initial;
    /** @type {() => void} */
    this.onChange = () => {};
  }

  /** @param {Partial<PageState> | ((state: PageState) => Partial<PageState>)} change */
  set(change) {
    const patch = typeof change === 'function' ? change(this.state) : change;
    this.state = { ...this.state, ...patch };
    this.onChange();
  }

  /**
   * Changes one target's entry of a per-target field.
   * @template {'detect' | 'disk' | 'diskKey' | 'open' | 'openError'} F
   * @param {F} field
   * @param {string} id
   * @param {PageState[F][string]} value
   */
  setFor(field, id, value) {
    this.set((s) => /** @type {Partial<PageState>} */ ({ [field]: { ...s[field], [id]: value } }));
  }

  /**
   * Goes to a route; the home notice survives only a move to home.
   * @param {Route} route
   */
  navigate(route) {
    this.set((s) => ({ route, homeNotice: route.name === 'home' ? s.homeNotice : null }));
  }

  goHome() {
    this.navigate(HOME_ROUTE);
  }
}
