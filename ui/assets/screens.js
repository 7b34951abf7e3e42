// The screen of each route, by route name.
import { accountScreen } from './account/account-screen.js';
import { keyReadyScreen } from './account/key-ready-screen.js';
import { pasteScreen } from './account/paste-screen.js';
import { toolFlowScreen } from './flow/flow-screen.js';
import { homeScreen } from './home/home-screen.js';

/** @type {Partial<Record<import('./shell/state.js').Route['name'], import('./shell/page.js').ScreenFactory>>} */
export const screens = {
  home: homeScreen,
  account: accountScreen,
  paste: pasteScreen,
  key_ready: keyReadyScreen,
  tool: toolFlowScreen,
};
