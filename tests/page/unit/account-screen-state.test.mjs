import assert from 'node:assert/strict';
import { test } from 'node:test';

import { advanceAccountScreen, initialAccountScreen } from '../../../ui/assets/account/account-screen-state.js';

const failed = { name: 'sign_out_error', remove: true, error: 'io: Falha ao acessar o chaveiro' };
const at = (mode, extra = {}) => ({ ...initialAccountScreen(), mode, ...extra });
const rows = { rows: { claude_cli: 'failed', claude_app: 'done' }, errors: { claude_cli: 'Disco cheio' } };

// [from pane, event, to pane]: the panes the screen moves between.
const TRANSITIONS = [
  [{ name: 'main' }, { type: 'sign_out_asked' }, { name: 'sign_out_confirm' }],
  [{ name: 'sign_out_confirm' }, { type: 'back' }, { name: 'main' }],
  [{ name: 'sign_out_confirm' }, { type: 'sign_out_started' }, { name: 'sign_out_running' }],
  [{ name: 'sign_out_running' }, { type: 'sign_out_failed', remove: true, error: failed.error }, failed],
  [failed, { type: 'sign_out_started' }, { name: 'sign_out_running' }],
  [failed, { type: 'back' }, { name: 'main' }],
  [{ name: 'main' }, { type: 'removal_started', fresh: true }, { name: 'remove_all' }],
  [{ name: 'remove_all' }, { type: 'removal_started', fresh: false }, { name: 'remove_all' }],
  [{ name: 'remove_all' }, { type: 'back' }, { name: 'main' }],
];

// Events a pane refuses: a press on a button that the next repaint removes, an answer that
// comes after the user moved on.
const REFUSED = [
  [{ name: 'main' }, { type: 'back' }],
  [{ name: 'main' }, { type: 'sign_out_started' }],
  [{ name: 'main' }, { type: 'sign_out_failed', remove: false, error: 'x' }],
  [{ name: 'sign_out_confirm' }, { type: 'sign_out_asked' }],
  [{ name: 'sign_out_running' }, { type: 'sign_out_started' }],
  [{ name: 'sign_out_running' }, { type: 'back' }],
  [{ name: 'sign_out_running' }, { type: 'removal_started', fresh: true }],
  [{ name: 'sign_out_confirm' }, { type: 'removal_started', fresh: true }],
  [failed, { type: 'sign_out_failed', remove: false, error: 'x' }],
];

test('the account screen moves between its panes on its events and refuses the others', () => {
  for (const [from, event, to] of TRANSITIONS) {
    assert.deepEqual(advanceAccountScreen(at(from), event).mode, to, `${from.name} + ${event.type}`);
  }
  for (const [from, event] of REFUSED) {
    const state = at(from);
    assert.equal(advanceAccountScreen(state, event), state, `${from.name} refuses ${event.type}`);
  }
});

test('a new removal of every tool starts with no rows; the retry of one row keeps the others', () => {
  const fresh = advanceAccountScreen(at({ name: 'main' }, { removal: rows }), { type: 'removal_started', fresh: true });
  assert.deepEqual(fresh.removal, { rows: {}, errors: {} });

  const retry = advanceAccountScreen(at({ name: 'remove_all' }, { removal: rows }), { type: 'removal_started', fresh: false });
  assert.deepEqual(retry.removal, rows);
  const running = advanceAccountScreen(retry, { type: 'row_started', id: 'claude_cli' });
  assert.deepEqual(running.removal, { rows: { claude_cli: 'removing', claude_app: 'done' }, errors: { claude_cli: 'Disco cheio' } });
  const done = advanceAccountScreen(running, { type: 'row_removed', id: 'claude_cli' });
  assert.deepEqual(done.removal, { rows: { claude_cli: 'done', claude_app: 'done' }, errors: {} });
  const again = advanceAccountScreen(done, { type: 'row_failed', id: 'claude_app', error: 'Em uso' });
  assert.deepEqual(again.removal, { rows: { claude_cli: 'done', claude_app: 'failed' }, errors: { claude_app: 'Em uso' } });
  // The record it came from is left as it was: a repaint compares the two.
  assert.deepEqual(rows, { rows: { claude_cli: 'failed', claude_app: 'done' }, errors: { claude_cli: 'Disco cheio' } });
  assert.equal(done.mode.name, 'remove_all');
});

test("the found key's message is set by a failed taking and cleared by the next try only", () => {
  const start = initialAccountScreen();
  assert.equal(advanceAccountScreen(start, { type: 'adopt_started' }), start, 'nothing to clear: no repaint');
  const refused = advanceAccountScreen(start, { type: 'adopt_failed', error: { message: 'A chave não está ativa', code: 'x' } });
  assert.deepEqual(refused.adoptError, { message: 'A chave não está ativa', code: 'x' });
  const moved = advanceAccountScreen(refused, { type: 'sign_out_asked' });
  assert.deepEqual(moved.adoptError, refused.adoptError, 'another pane keeps it');
  assert.equal(advanceAccountScreen(refused, { type: 'adopt_started' }).adoptError, null);
});
