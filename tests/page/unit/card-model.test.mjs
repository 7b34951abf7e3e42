import assert from 'node:assert/strict';
import { test } from 'node:test';

import { BASE_TABLES } from '../../../ui/assets/catalogue/catalogue.js';
import { toolCardModel } from '../../../ui/assets/model/card-model.js';

const MANAGE = { key: 'action.manage', intent: 'manage' };
const PASTE = { key: 'card.account.link.paste', intent: 'paste' };
const REASON = { key: 'action.openFailedReason', intent: 'open_error' };
const WAIT = ['dotted', 'plain', 'status.checking', 'action.wait', 'wait', null, true];

// [status, access, open, verdict] → [glyph, tone, status key, action key, intent, link, disabled]
// prettier-ignore
const TABLE = [
  // 1: nothing is known yet
  [['checking', 'usable', 'idle', 'ok'], WAIT],
  [['vantrel', 'pending', 'opened', 'rejected'], WAIT],
  [['error', 'pending', 'idle', 'unknown'], WAIT],
  // 2: detection failed
  [['error', 'usable', 'idle', 'ok'], ['warn', 'error', 'status.checkFailed', 'action.retry', 'retry', null, false]],
  [['error', 'none', 'failed', 'unknown'], ['warn', 'error', 'status.checkFailed', 'action.retry', 'retry', null, false]],
  // 3: an opening in progress wins over the key verdict
  [['vantrel', 'usable', 'opening', 'ok'], ['dotted', 'plain', 'status.opening', 'action.open', 'open', MANAGE, true]],
  [['vantrel_other_key', 'none', 'opened', 'rejected'], ['check', 'ok', 'status.opened', 'action.open', 'open', MANAGE, false]],
  [['vantrel_incomplete', 'blocked', 'failed', 'unknown'], ['warn', 'error', 'status.openFailed', 'action.open', 'open', REASON, false]],
  [['installed', 'usable', 'failed', 'ok'], ['half', 'plain', 'status.installedNotConfigured', 'action.configure', 'open_detail', MANAGE, false]],
  // 4: the written key is judged
  [['vantrel', 'none', 'idle', 'unknown'], WAIT],
  [['vantrel', 'unreadable', 'idle', 'unknown'], WAIT],
  [['vantrel_other_key', 'blocked', 'idle', 'unknown'], WAIT],
  [['vantrel', 'none', 'idle', 'trial_ended'], ['warn', 'error', 'status.diskTrialEnded', 'card.account.action.subscribe', 'subscribe', MANAGE, false]],
  [['vantrel', 'none', 'idle', 'rejected'], ['warn', 'error', 'status.keyStopped', 'action.fixKey', 'fix_key', MANAGE, false]],
  [['vantrel_other_key', 'blocked', 'idle', 'rejected'], ['warn', 'error', 'status.keyStopped', 'action.fixKey', 'fix_key', MANAGE, false]],
  [['vantrel', 'none', 'idle', 'ok'], ['check', 'ok', 'status.configured', 'action.open', 'open', MANAGE, false]],
  [['vantrel', 'unreadable', 'idle', 'offline'], ['check', 'ok', 'status.configured', 'action.open', 'open', MANAGE, false]],
  // not judged: the verdict is ignored
  [['vantrel', 'usable', 'idle', 'unknown'], ['check', 'ok', 'status.configured', 'action.open', 'open', MANAGE, false]],
  [['vantrel', 'blocked', 'idle', 'unknown'], ['warn', 'error', 'status.keyStopped', 'action.fixKey', 'fix_key', MANAGE, false]],
  [['vantrel', 'blocked', 'idle', 'ok'], ['warn', 'error', 'status.keyStopped', 'action.fixKey', 'fix_key', MANAGE, false]],
  [['vantrel_incomplete', 'none', 'idle', 'rejected'], ['warn', 'error', 'status.incomplete', 'action.manage', 'manage', null, false]],
  // 5: by status
  [['not_installed', 'usable', 'idle', 'unknown'], ['empty', 'plain', 'status.notInstalled', 'action.installAndConfigure', 'open_detail', null, false]],
  // Beside the sign-up, the way for a user who already has a key.
  [['not_installed', 'none', 'opened', 'unknown'], ['lock', 'plain', 'status.notInstalledNeedsKey', 'action.getKey', 'get_key', PASTE, false]],
  [['not_installed', 'blocked', 'idle', 'unknown'], ['lock', 'plain', 'status.notInstalledNeedsActiveKey', 'action.fixKey', 'fix_key', null, false]],
  [['not_installed', 'unreadable', 'idle', 'unknown'], ['lock', 'plain', 'status.notInstalledNeedsActiveKey', 'action.fixKey', 'fix_key', null, false]],
  [['installed', 'usable', 'idle', 'unknown'], ['half', 'plain', 'status.installedNotConfigured', 'action.configure', 'open_detail', MANAGE, false]],
  [['installed', 'none', 'idle', 'unknown'], ['lock', 'plain', 'status.needsKey', 'action.getKey', 'get_key', MANAGE, false]],
  [['installed', 'blocked', 'idle', 'unknown'], ['lock', 'plain', 'status.needsActiveKey', 'action.fixKey', 'fix_key', MANAGE, false]],
  [['installed', 'unreadable', 'idle', 'unknown'], ['lock', 'plain', 'status.needsActiveKey', 'action.fixKey', 'fix_key', MANAGE, false]],
  [['other', 'usable', 'idle', 'unknown'], ['half', 'plain', 'status.other', 'action.configure', 'open_detail', MANAGE, false]],
  [['other', 'none', 'idle', 'unknown'], ['half', 'plain', 'status.other', 'action.manage', 'manage', null, false]],
  [['other', 'blocked', 'opened', 'unknown'], ['half', 'plain', 'status.other', 'action.manage', 'manage', null, false]],
  [['vantrel_other_key', 'usable', 'idle', 'unknown'], ['half', 'plain', 'status.otherKey', 'action.updateKey', 'open_detail', MANAGE, false]],
  [['vantrel_other_key', 'none', 'idle', 'ok'], ['check', 'ok', 'status.configured', 'action.open', 'open', MANAGE, false]],
  [['vantrel_other_key', 'unreadable', 'idle', 'offline'], ['check', 'ok', 'status.configured', 'action.open', 'open', MANAGE, false]],
  [['vantrel_other_key', 'blocked', 'idle', 'ok'], ['half', 'plain', 'status.otherKey', 'action.manage', 'manage', null, false]],
  [['vantrel_incomplete', 'usable', 'idle', 'unknown'], ['warn', 'error', 'status.incomplete', 'action.repair', 'open_detail', MANAGE, false]],
  [['vantrel_incomplete', 'unreadable', 'idle', 'unknown'], ['warn', 'error', 'status.incomplete', 'action.manage', 'manage', null, false]],
];

test('the card model follows the decision table', () => {
  for (const [[status, access, open, verdict], expected] of TABLE) {
    const model = toolCardModel({ status, access, open, verdict });
    const [glyph, tone, statusKey, actionKey, intent, link, disabled] = expected;
    assert.deepEqual(model, { glyph, tone, statusKey, actionKey, intent, link, disabled }, `${status} / ${access} / ${open} / ${verdict}`);
  }
});

test('every combination of inputs gives a card whose texts exist', () => {
  const statuses = ['checking', 'error', 'not_installed', 'installed', 'other', 'vantrel', 'vantrel_other_key', 'vantrel_incomplete'];
  const accesses = ['pending', 'none', 'blocked', 'unreadable', 'usable'];
  const opens = ['idle', 'opening', 'opened', 'failed'];
  const verdicts = ['unknown', 'ok', 'trial_ended', 'rejected', 'offline'];
  const table = BASE_TABLES['pt-BR'];
  for (const status of statuses)
    for (const access of accesses)
      for (const open of opens)
        for (const verdict of verdicts) {
          const model = toolCardModel({ status, access, open, verdict });
          const where = `${status} / ${access} / ${open} / ${verdict}`;
          assert.ok(table[model.statusKey] && table[model.actionKey], where);
          if (model.link) assert.ok(table[model.link.key], where);
          // A waiting card never offers anything to press.
          assert.equal(model.intent === 'wait', model.disabled && model.actionKey === 'action.wait', where);
        }
});
