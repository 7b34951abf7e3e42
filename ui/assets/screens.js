// The screens of the routes other than home, by route name.
import { accountScreen } from './account/account-screen.js';
import { keyReadyScreen } from './account/key-ready-screen.js';
import { pasteScreen } from './account/paste-screen.js';
import { toolFlowScreen } from './flow/flow-screen.js';

/** @type {Partial<Record<import('./shell/state.js').Route['name'], import('./shell/page.js').ScreenFactory>>} */
export const screens = {
  account: accountScreen,
  paste: pasteScreen,
  key_ready: keyReadyScreen,
  tool: toolFlowScreen,
};
