import assert from 'node:assert/strict';
import { test } from 'node:test';

import { rekeyView } from '../../../ui/assets/account/rekey-model.js';
import { initialPageState } from '../../../ui/assets/shell/state.js';

const ids = ['claude_cli', 'claude_app'];

function stateWith(detect, keys = {}) {
  const state = initialPageState(ids);
  return {
    ...state,
    detect: { ...state.detect, ...detect },
    disk: Object.fromEntries(ids.map((id) => [id, { keyMasked: keys[id] ?? null, incompleteReason: null }])),
  };
}

test('the re-key block: its targets, the old key it names, how many are left, and when it shows', () => {
  const idle = { rows: {}, dismissed: false, running: false };
  // prettier-ignore
  const cases = [
    ['nothing on an older key', stateWith({ claude_cli: 'vantrel', claude_app: 'other' }), idle,
      { visible: false, targets: [], pending: [], oldMasked: '', notDone: 0 }],
    ['two pending, the first known key named', stateWith({ claude_cli: 'vantrel_other_key', claude_app: 'vantrel_other_key' }, { claude_app: 'sk-****old2' }), idle,
      { visible: true, targets: ['claude_cli', 'claude_app'], pending: ['claude_cli', 'claude_app'], oldMasked: 'sk-****old2', notDone: 2 }],
    ['dismissed hides it', stateWith({ claude_cli: 'vantrel_other_key' }), { ...idle, dismissed: true },
      { visible: false, targets: ['claude_cli'], pending: ['claude_cli'], oldMasked: '', notDone: 1 }],
    ['a done row keeps its tool after detection says ours', stateWith({ claude_cli: 'vantrel', claude_app: 'vantrel_other_key' }, { claude_app: 'sk-****old2' }), { ...idle, rows: { claude_cli: 'done' } },
      { visible: true, targets: ['claude_cli', 'claude_app'], pending: ['claude_app'], oldMasked: 'sk-****old2', notDone: 1 }],
    ['a failed row counts as not done but not as pending', stateWith({ claude_cli: 'vantrel_other_key' }), { ...idle, rows: { claude_cli: 'failed' } },
      { visible: true, targets: ['claude_cli'], pending: [], oldMasked: '', notDone: 1 }],
    ['running keeps it visible', stateWith({}), { rows: {}, dismissed: false, running: true },
      { visible: true, targets: [], pending: [], oldMasked: '', notDone: 0 }],
  ];
  for (const [name, state, block, expected] of cases) assert.deepEqual(rekeyView(ids, state, block), expected, name);
});
