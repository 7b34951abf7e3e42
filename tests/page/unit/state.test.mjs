import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Store } from '../../../ui/assets/shell/store.js';
import { diskKeyJudged, initialPageState, routeSignature, toolStatusFromReport } from '../../../ui/assets/shell/state.js';

test('a detection report gives the tool status', () => {
  const cases = [
    [{ install: 'not_installed', configuration: 'vantrel' }, 'not_installed'],
    [{ install: 'installed', configuration: 'none' }, 'installed'],
    [{ install: 'outdated', configuration: 'other' }, 'other'],
    [{ install: 'installed', configuration: 'vantrel' }, 'vantrel'],
    [{ install: 'installed', configuration: 'vantrel_other_key' }, 'vantrel_other_key'],
    [{ install: 'installed', configuration: 'vantrel_incomplete' }, 'vantrel_incomplete'],
  ];
  for (const [report, status] of cases) assert.equal(toolStatusFromReport(report), status, JSON.stringify(report));
});

test('a written key is judged only where the stored key cannot vouch for it', () => {
  const judged = [
    ['vantrel', 'none'],
    ['vantrel', 'unreadable'],
    ['vantrel_other_key', 'none'],
    ['vantrel_other_key', 'unreadable'],
    ['vantrel_other_key', 'blocked'],
  ];
  for (const status of ['checking', 'error', 'not_installed', 'installed', 'other', 'vantrel', 'vantrel_other_key', 'vantrel_incomplete']) {
    for (const access of ['pending', 'none', 'blocked', 'unreadable', 'usable']) {
      const expected = judged.some(([s, a]) => s === status && a === access);
      assert.equal(diskKeyJudged(status, access), expected, `${status} / ${access}`);
    }
  }
});

test('route signatures and the home notice across navigation', () => {
  const cases = [
    [{ name: 'home' }, 'home'],
    [{ name: 'tool', id: 'claude_cli' }, 'tool:claude_cli:'],
    [{ name: 'tool', id: 'claude_app', panel: 'open_error' }, 'tool:claude_app:open_error'],
    [{ name: 'account' }, 'account'],
    [{ name: 'paste', origin: null }, 'paste:'],
    [{ name: 'paste', origin: 'claude_cli' }, 'paste:claude_cli'],
    [{ name: 'key_ready', origin: null, masked: 'sk-****abcd', untested: false }, 'key_ready:sk-****abcd'],
  ];
  for (const [route, signature] of cases) assert.equal(routeSignature(route), signature);

  const store = new Store(initialPageState(['claude_cli', 'claude_app']));
  let renders = 0;
  store.onChange = () => (renders += 1);
  store.set({ homeNotice: { key: 'signOut.notice.plain' } });
  store.goHome();
  assert.deepEqual(store.state.homeNotice, { key: 'signOut.notice.plain' });
  store.navigate({ name: 'account' });
  assert.equal(store.state.homeNotice, null);
  assert.equal(renders, 3, 'every change renders at once');
});
