import assert from 'node:assert/strict';
import { test } from 'node:test';

import { advance, initialFlowState, paintNeeded, phaseForStatus, retryAction, testOutcome } from '../../../ui/assets/flow/flow-state.js';
import { configureRailIndex, journeyOf, railModel } from '../../../ui/assets/flow/flow-rails.js';

const at = (phase, extra = {}) => ({ ...initialFlowState('claude_cli', null), phase, ...extra });
const failure = (step, kind = 'failed') => ({ kind, message: 'm', step, keyRejected: false, leftovers: [] });
const report = { restart_required: false, changed: true, files: ['f'], backups: ['b'], warnings: [] };

// [from phase, event, to phase]: every row of the screen's transitions, then events that a phase
// must refuse (a double click, an answer that arrives after the user moved on).
const TRANSITIONS = [
  ['checking', { type: 'checked', status: 'not_installed' }, 'missing'],
  ['checking', { type: 'checked', status: 'installed' }, 'ready'],
  ['checking', { type: 'checked', status: 'other' }, 'other'],
  ['checking', { type: 'checked', status: 'vantrel' }, 'configured'],
  ['checking', { type: 'checked', status: 'vantrel_other_key' }, 'other_key'],
  ['checking', { type: 'checked', status: 'vantrel_incomplete' }, 'incomplete'],
  ['missing', { type: 'install_started' }, 'installing'],
  ['missing', { type: 'check_started' }, 'checking'],
  ['installing', { type: 'installed', status: 'opened_page' }, 'missing'],
  ['installing', { type: 'configure_started' }, 'configuring'],
  ['ready', { type: 'configure_started' }, 'configuring'],
  ['other', { type: 'configure_started' }, 'configuring'],
  ['other_key', { type: 'configure_started' }, 'configuring'],
  ['incomplete', { type: 'configure_started' }, 'configuring'],
  ['configured', { type: 'configure_started' }, 'configuring'],
  ['configuring', { type: 'test_started', fresh: true }, 'testing'],
  ['configured', { type: 'test_started', fresh: false }, 'testing'],
  ['done', { type: 'test_started', fresh: false }, 'testing'],
  ['untested', { type: 'test_started', fresh: false }, 'testing'],
  ['testing', { type: 'tested', outcome: 'ok', at: 1 }, 'done'],
  ['testing', { type: 'tested', outcome: 'trial_ended', at: 1 }, 'trial_ended'],
  ['testing', { type: 'tested', outcome: 'untested', at: 1 }, 'untested'],
  ['configured', { type: 'open_settled', ok: false }, 'open_error'],
  ['done', { type: 'open_settled', ok: false }, 'open_error'],
  ['untested', { type: 'open_settled', ok: false }, 'open_error'],
  ['open_error', { type: 'open_settled', ok: true }, 'configured'],
  ['done', { type: 'open_settled', ok: true }, 'done'],
  ['open_error', { type: 'check_started' }, 'checking'],
  ['configured', { type: 'recheck_started' }, 'checking'],
  ['checking', { type: 'recheck_finished' }, 'configured'],
  ['configured', { type: 'remove_started', message: 'x' }, 'removing'],
  ['removing', { type: 'remove_finished' }, 'removed'],
  ['ready', { type: 'uninstall_started', status: 'installed' }, 'uninstalling'],
  ['uninstalling', { type: 'uninstall_finished' }, 'uninstalled'],
  ['installing', { type: 'failed', step: 'install', kind: 'failed', message: 'm' }, 'error'],
  ['testing', { type: 'failed', step: 'test', kind: 'key_rejected', message: 'm', keyRejected: true }, 'error'],
  ['error', { type: 'install_started' }, 'installing'],
  ['error', { type: 'configure_started' }, 'configuring'],
  ['error', { type: 'test_started', fresh: false }, 'testing'],
  ['error', { type: 'remove_started', message: 'x' }, 'removing'],
  ['error', { type: 'uninstall_started', status: 'vantrel' }, 'uninstalling'],
  ['error', { type: 'check_started' }, 'checking'],
  // refused
  ['installing', { type: 'install_started' }, 'installing'],
  ['configuring', { type: 'configure_started' }, 'configuring'],
  ['testing', { type: 'test_started', fresh: false }, 'testing'],
  ['missing', { type: 'configure_started' }, 'missing'],
  ['missing', { type: 'remove_started', message: 'x' }, 'missing'],
  ['missing', { type: 'uninstall_started', status: 'not_installed' }, 'missing'],
  ['removing', { type: 'uninstall_started', status: 'vantrel' }, 'removing'],
  ['done', { type: 'checked', status: 'installed' }, 'done'],
  ['error', { type: 'tested', outcome: 'ok', at: 1 }, 'error'],
  ['trial_ended', { type: 'open_settled', ok: false }, 'trial_ended'],
];

test('the flow moves between phases only along its transitions', () => {
  for (const [from, event, to] of TRANSITIONS) {
    const before = at(from, { error: from === 'error' ? failure('install') : null });
    const after = advance(before, event);
    assert.equal(after.phase, to, `${from} + ${event.type}`);
    if (from === to && event.type !== 'open_settled') assert.equal(after, before, `${from} + ${event.type} leaves the record alone`);
  }
});

test('the entry check lands on the open-error panel only for a tool still configured by us, once', () => {
  const viaReason = { ...initialFlowState('claude_app', 'open_error') };
  for (const [status, phase] of [
    ['vantrel', 'open_error'],
    ['not_installed', 'missing'],
    ['vantrel_other_key', 'other_key'],
    ['installed', 'ready'],
  ]) {
    const after = advance(viaReason, { type: 'checked', status });
    assert.equal(after.phase, phase, status);
    assert.equal(after.panel, null, 'the panel is cleared after the first check');
    assert.equal(after.installSkipped, status !== 'not_installed');
  }
  const again = advance(advance(advance(viaReason, { type: 'checked', status: 'vantrel' }), { type: 'check_started' }), {
    type: 'checked',
    status: 'vantrel',
  });
  assert.equal(again.phase, 'configured');
  assert.equal(phaseForStatus('error', null), 'ready');
});

test('an installation remembers how it ended: opened page, already installed or installed', () => {
  const installing = advance(at('missing', { openedPage: true, installSkipped: true }), { type: 'install_started' });
  assert.equal(installing.openedPage, false);
  const opened = advance(installing, { type: 'installed', status: 'opened_page' });
  assert.deepEqual([opened.phase, opened.openedPage], ['missing', true]);
  assert.equal(advance(installing, { type: 'installed', status: 'already_installed' }).installSkipped, true);
  const fresh = advance({ ...installing, installSkipped: true }, { type: 'installed', status: 'installed' });
  assert.deepEqual([fresh.phase, fresh.installSkipped], ['installing', false]);
});

test('key test outcomes, retries and reports read the answers the native side gives', () => {
  assert.deepEqual(['accepted', 'rejected', 'trial_ended', 'offline', 'unknown', undefined].map(testOutcome), [
    'ok',
    'rejected',
    'trial_ended',
    'untested',
    'untested',
    'untested',
  ]);
  assert.deepEqual(['install', 'configure', 'test', 'remove', 'uninstall', 'check', undefined].map(retryAction), [
    'install',
    'configure',
    'retest',
    'remove',
    'uninstall',
    'check',
    'check',
  ]);
  const tested = advance(at('testing', { retesting: true }), { type: 'tested', outcome: 'ok', at: 42 });
  assert.deepEqual([tested.testedAt, tested.untestedNote], [42, false]);
  assert.equal(advance(at('testing'), { type: 'tested', outcome: 'untested', at: 42 }).testedAt, null);
  assert.equal(advance(at('configured'), { type: 'test_started', fresh: false }).retesting, true);
  assert.equal(advance(at('configuring'), { type: 'test_started', fresh: true }).retesting, false);
});

test('restart warnings land in the report of the journey that asked', () => {
  const configuring = advance(at('configuring'), { type: 'configured', report: { ...report, warnings: ['w1'] } });
  assert.deepEqual(advance(configuring, { type: 'warnings_added', warnings: ['w2'] }).report.warnings, ['w1', 'w2']);
  const removing = advance(at('removing'), { type: 'removed', report });
  const warned = advance(removing, { type: 'warnings_added', warnings: ['w3'] });
  assert.deepEqual(warned.removeReport.warnings, ['w3']);
  assert.equal(warned.report, null);
});

test('progress events: other targets ignored, removal steps move the rail, messages and elapsed taken', () => {
  const removing = at('removing', { progressMessage: 'Fazendo backup…' });
  const ev = (target, step, message, elapsed = null) => ({ type: 'progress', target, step, message, elapsed });
  assert.equal(advance(removing, ev('claude_app', 'unconfiguring', 'x')), removing);
  const moved = advance(removing, ev('claude_cli', 'unconfiguring', ''));
  assert.deepEqual([moved.railIndex, moved.progressMessage], [1, 'Fazendo backup…']);
  assert.equal(advance(moved, ev('claude_cli', 'unconfigured', '')).railIndex, 2);
  const installing = at('installing', { elapsed: 7 });
  assert.equal(advance(installing, ev('claude_cli', 'unconfiguring', '')).railIndex, 0, 'only the removal reads steps');
  const told = advance(installing, ev('claude_cli', 'installing', 'Baixando…', 31));
  assert.deepEqual([told.progressMessage, told.elapsed], ['Baixando…', 31]);
  assert.equal(advance(installing, ev('claude_cli', 'installing', 'Ainda…')).elapsed, 7);
  assert.equal(paintNeeded(installing, told), 'progress');
  assert.equal(paintNeeded(installing, advance(installing, { type: 'tick' })), 'elapsed');
  assert.equal(paintNeeded(removing, moved), 'full');
});

test('an uninstallation starts at the removal only for a tool that this application configured', () => {
  for (const [status, index] of [
    ['vantrel', 0],
    ['vantrel_other_key', 0],
    ['vantrel_incomplete', 0],
    ['other', 1],
    ['installed', 1],
  ]) {
    assert.equal(advance(at('configured'), { type: 'uninstall_started', status }).railIndex, index, status);
  }
  const done = advance(at('uninstalling'), { type: 'uninstalled', status: 'already_absent', leftovers: ['/x'] });
  assert.deepEqual([done.absent, done.leftovers, done.railIndex], [true, ['/x'], 2]);
});

test('the configure rail: index by phase, skipped install, failed step', () => {
  const states = (s, verified = false) => railModel(s, verified).steps.map((step) => step.state);
  assert.deepEqual(states(at('checking')), ['current', 'todo', 'todo', 'todo']);
  assert.deepEqual(states(at('missing')), ['done', 'current', 'todo', 'todo']);
  assert.deepEqual(states(at('ready', { installSkipped: true })), ['done', 'skipped', 'current', 'todo']);
  assert.deepEqual(states(at('installing', { installSkipped: true })), ['done', 'current', 'todo', 'todo']);
  assert.deepEqual(states(at('testing', { installSkipped: true })), ['done', 'skipped', 'done', 'current']);
  assert.deepEqual(states(at('done')), ['done', 'done', 'done', 'done']);
  assert.deepEqual(states(at('configured', { installSkipped: true })), ['done', 'skipped', 'done', 'current']);
  assert.deepEqual(states(at('configured', { installSkipped: true }), true), ['done', 'skipped', 'done', 'done']);
  assert.deepEqual(states(at('error', { installSkipped: true, error: failure('install') })), ['done', 'current', 'todo', 'todo']);
  assert.deepEqual(states(at('error', { installSkipped: true, error: failure('test') })), ['done', 'skipped', 'done', 'current']);
  assert.equal(configureRailIndex(at('error', { error: failure('check') }), true), 0);
  assert.equal(railModel(at('trial_ended'), true).titleKey, 'flow.rail');
});

test('the removal and uninstall rails follow their index and end all done', () => {
  const view = (s) => {
    const model = railModel(s, false);
    return [journeyOf(s), model.titleKey, ...model.steps.map((step) => `${step.key.split('.').pop()}:${step.state}`)];
  };
  assert.deepEqual(view(at('removing', { railIndex: 1 })), ['remove', 'remove.rail.label', 'backup:done', 'remove:current', 'verify:todo']);
  assert.deepEqual(view(at('removed', { railIndex: 2 })), ['remove', 'remove.rail.label', 'backup:done', 'remove:done', 'verify:done']);
  assert.deepEqual(view(at('error', { railIndex: 0, error: failure('remove') })), [
    'remove',
    'remove.rail.label',
    'backup:current',
    'remove:todo',
    'verify:todo',
  ]);
  assert.deepEqual(view(at('uninstalling', { railIndex: 1 })), [
    'uninstall',
    'uninstall.rail.label',
    'remove:done',
    'uninstall:current',
    'verify:todo',
  ]);
  assert.deepEqual(view(at('error', { railIndex: 1, error: failure('uninstall') })).slice(0, 2), ['uninstall', 'uninstall.rail.label']);
  assert.deepEqual(view(at('uninstalled', { railIndex: 1 })).slice(2), ['remove:done', 'uninstall:done', 'verify:done']);
  assert.equal(journeyOf(at('error', { error: failure('configure') })), 'configure');
});
