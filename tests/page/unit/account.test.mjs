import assert from 'node:assert/strict';
import { test } from 'node:test';

import { accountCardModel } from '../../../ui/assets/account/account-card.js';
import { applyAccountEvent, diskKeyDue, storedKeyDue } from '../../../ui/assets/model/account-state.js';
import { keyAccess } from '../../../ui/assets/shell/state.js';

const fresh = { status: 'checking', masked: null, checkedAt: null };
const known = { status: 'ok', masked: 'sk-****abcd', checkedAt: 10 };

test('account events change the record as described', () => {
  // prettier-ignore
  const cases = [
    ['verifying without a key', fresh, { type: 'verifying' }, fresh],
    ['verifying with a key', known, { type: 'verifying' }, { ...known, status: 'checking' }],
    ['verified', fresh, { type: 'verified', status: 'trial_ended', masked: 'sk-****wxyz', at: 50 }, { status: 'trial_ended', masked: 'sk-****wxyz', checkedAt: 50 }],
    ['verified none clears the key', known, { type: 'verified', status: 'none', masked: 'sk-****abcd', at: 50 }, { status: 'none', masked: null, checkedAt: 50 }],
    ['unreadable keeps the key', known, { type: 'unreadable', at: 60 }, { status: 'unreadable', masked: 'sk-****abcd', checkedAt: 60 }],
    ['key saved', known, { type: 'key_saved', masked: 'sk-****new1' }, { status: 'checking', masked: 'sk-****new1', checkedAt: null }],
    ['signed out', known, { type: 'signed_out' }, { status: 'none', masked: null, checkedAt: null }],
    ['probe outcome with a key', known, { type: 'probe_outcome', outcome: 'rejected', at: 70 }, { status: 'rejected', masked: 'sk-****abcd', checkedAt: 70 }],
    ['probe outcome without a key', { status: 'none', masked: null, checkedAt: 5 }, { type: 'probe_outcome', outcome: 'ok', at: 70 }, { status: 'none', masked: null, checkedAt: 5 }],
  ];
  for (const [name, before, event, after] of cases) {
    const frozen = Object.freeze({ ...before });
    assert.deepEqual(applyAccountEvent(frozen, event), after, name);
  }
});

test('key access follows the account status and whether a key is known', () => {
  // prettier-ignore
  const cases = [
    [fresh, 'pending'],
    [{ ...known, status: 'checking' }, 'usable'],
    [{ status: 'none', masked: null, checkedAt: 1 }, 'none'],
    [{ ...known, status: 'trial_ended' }, 'blocked'],
    [{ ...known, status: 'rejected' }, 'blocked'],
    [{ ...known, status: 'unreadable' }, 'unreadable'],
    [{ status: 'unreadable', masked: null, checkedAt: 1 }, 'unreadable'],
    [known, 'usable'],
    [{ ...known, status: 'offline' }, 'usable'],
  ];
  for (const [account, access] of cases) assert.equal(keyAccess(account), access, JSON.stringify(account));
});

test('due rules of the stored key and of keys written in tools', () => {
  const now = 1_000_000;
  const stored = [
    [{ status: 'checking', masked: null, checkedAt: null }, false],
    [{ status: 'ok', masked: 'k', checkedAt: null }, true],
    [{ status: 'ok', masked: 'k', checkedAt: now - 299_999 }, false],
    [{ status: 'ok', masked: 'k', checkedAt: now - 300_000 }, true],
    [{ status: 'checking', masked: 'k', checkedAt: now - 900_000 }, false],
    [{ status: 'offline', masked: 'k', checkedAt: now - 400_000 }, true],
  ];
  for (const [account, due] of stored) assert.equal(storedKeyDue(account, now), due, JSON.stringify(account));

  const disk = [
    [{ verdict: 'unknown', masked: 'sk-a', checkedAt: now }, 'sk-a', true],
    [{ verdict: 'ok', masked: 'sk-a', checkedAt: now - 59_999 }, 'sk-a', false],
    [{ verdict: 'ok', masked: 'sk-a', checkedAt: now - 60_000 }, 'sk-a', true],
    [{ verdict: 'ok', masked: 'sk-a', checkedAt: now }, 'sk-b', true], // the user replaced the key on disk
    [{ verdict: 'rejected', masked: 'sk-a', checkedAt: null }, 'sk-a', true],
    [{ verdict: 'offline', masked: null, checkedAt: now - 1 }, null, false],
  ];
  for (const [check, recorded, due] of disk) assert.equal(diskKeyDue(check, recorded, now), due, JSON.stringify(check));
});

test('the account card has one model per status', () => {
  // prettier-ignore
  const cases = [
    ['none', 'ink', 'card.account.title.new', 'empty', 'plain', 'card.account.status.new', 'card.account.action.new', 'create', false, true, 'card.account.link.paste', 'paste'],
    ['checking', 'plain', 'card.account.title.ready', 'dotted', 'plain', 'account.status.checking', 'action.wait', 'wait', true, false, 'card.account.link.manage', 'manage'],
    ['ok', 'plain', 'card.account.title.ready', 'check', 'ok', 'account.status.ok', 'card.account.action.ready', 'panel', false, true, 'card.account.link.manage', 'manage'],
    ['trial_ended', 'ink', 'card.account.title.trial_ended', 'lock', 'plain', 'account.status.trial_ended', 'card.account.action.subscribe', 'subscribe', false, true, 'card.account.link.subscribed', 'subscribed'],
    ['rejected', 'ink', 'card.account.title.rejected', 'warn', 'error', 'account.status.rejected', 'card.account.action.useOther', 'use_other', false, false, 'card.account.link.manage', 'manage'],
    ['offline', 'plain', 'card.account.title.ready', 'warn', 'plain', 'account.status.offline', 'action.retry', 'retry', false, false, 'card.account.link.manage', 'manage'],
    ['unreadable', 'plain', 'card.account.title.ready', 'warn', 'error', 'account.status.unreadable', 'action.retry', 'retry', false, false, 'card.account.link.pasteAgain', 'paste_again'],
  ];
  for (const [status, style, titleKey, glyph, tone, statusKey, actionKey, intent, disabled, external, linkKey, linkIntent] of cases) {
    const m = accountCardModel(status);
    assert.deepEqual(
      [m.style, m.titleKey, m.glyph, m.tone, m.statusKey, m.actionKey, m.intent, m.disabled, m.external, m.link.key, m.link.intent],
      [style, titleKey, glyph, tone, statusKey, actionKey, intent, disabled, external, linkKey, linkIntent],
      status,
    );
  }
  assert.equal(accountCardModel('none').overlineKey, 'card.account.overline.new');
  assert.equal(accountCardModel('rejected').overlineKey, 'card.account.overline.ready');
});
