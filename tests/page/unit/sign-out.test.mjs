import assert from 'node:assert/strict';
import { test } from 'node:test';

import { appsToRestart, signOutNotice } from '../../../ui/assets/account/sign-out.js';

const done = (target, restart = false) => ({ target, report: { restart_required: restart }, error: null });
const failed = (target) => ({ target, report: null, error: { kind: 'io', message: 'Disco cheio' } });

test('the home notice counts the tools still configured after signing out', () => {
  const cases = [
    [
      'removal where one failed',
      { key_removed: true, targets: [done('claude_cli'), failed('claude_app')] },
      true,
      2,
      { key: 'signOut.notice.kept.one' },
    ],
    [
      'removal where both failed',
      { key_removed: true, targets: [failed('claude_cli'), failed('claude_app')] },
      true,
      2,
      { key: 'signOut.notice.kept', params: { n: 2 } },
    ],
    ['removal everywhere', { key_removed: true, targets: [done('claude_cli'), done('claude_app')] }, true, 2, { key: 'signOut.notice.removed' }],
    ['no removal, two configured', { key_removed: true, targets: [] }, false, 2, { key: 'signOut.notice.kept', params: { n: 2 } }],
    ['no removal, one configured', { key_removed: true, targets: [] }, false, 1, { key: 'signOut.notice.kept.one' }],
    ['no removal, nothing configured', { key_removed: true, targets: [] }, false, 0, { key: 'signOut.notice.plain' }],
    ['an answer without targets', {}, true, 0, { key: 'signOut.notice.removed' }],
  ];
  for (const [name, answer, removed, configured, expected] of cases) {
    assert.deepEqual(signOutNotice(answer, removed, configured), expected, name);
  }
});

test('only the apps whose removal asks for it are restarted', () => {
  const answer = { targets: [done('claude_cli', true), done('claude_app', true), failed('codex_app'), done('codex_app', false)] };
  assert.deepEqual(appsToRestart(answer), ['claude_app']);
  assert.deepEqual(appsToRestart({ targets: [] }), []);
  assert.deepEqual(appsToRestart(null), []);
});
