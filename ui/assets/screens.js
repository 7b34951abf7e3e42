// The screens of the routes other than home, by route name.

/** @type {Partial<Record<import('./shell/state.js').Route['name'], import('./shell/page.js').ScreenFactory>>} */
export const screens = {};
