import assert from 'node:assert/strict';
import { test } from 'node:test';

import { adoptDiskKey, checkDiskKey, checkStoredKey } from '../../../ui/assets/model/key-checks.js';
import { detectAll, detectTarget, openTarget } from '../../../ui/assets/model/detection.js';
import { makeContext, settle } from './support.mjs';

const configured = (masked) => () => ({ install: 'installed', configuration: 'vantrel', disk_key_masked: masked, incomplete_reason: null });

test('checking the stored key settles the account, and failures never lose the known key', async () => {
  const now = 5_000;
  // prettier-ignore
  const cases = [
    ['answer', () => ({ status: 'ok', key_masked: 'sk-****abcd' }), { status: 'ok', masked: 'sk-****abcd', checkedAt: now }],
    ['no key', () => ({ status: 'none', key_masked: null }), { status: 'none', masked: null, checkedAt: now }],
    ['credential store', () => { throw { kind: 'keystore', message: 'x' }; }, { status: 'unreadable', masked: 'sk-****old1', checkedAt: now }],
    ['anything else', () => { throw 'boom'; }, { status: 'offline', masked: 'sk-****old1', checkedAt: now }],
    ['a key that cannot be one', () => { throw { kind: 'invalid_key', message: 'x' }; }, { status: 'rejected', masked: 'sk-****old1', checkedAt: now }],
  ];
  for (const [name, answer, expected] of cases) {
    const { ctx, logged } = makeContext({ key_status: answer }, { now });
    ctx.store.set({ account: { status: 'ok', masked: 'sk-****old1', checkedAt: 1 } });
    const seen = [];
    ctx.store.onChange = () => seen.push(ctx.store.state.account.status);
    await checkStoredKey(ctx, { silent: false });
    assert.deepEqual(ctx.store.state.account, expected, name);
    assert.equal(seen[0], 'checking', `${name}: the visible check shows checking first`);
    assert.equal(logged.length, name === 'answer' || name === 'no key' ? 0 : 1, name);
  }
  const { ctx } = makeContext({ key_status: () => ({ status: 'ok', key_masked: 'sk-****abcd' }) });
  ctx.store.set({ account: { status: 'ok', masked: 'sk-****old1', checkedAt: 1 } });
  const seen = [];
  ctx.store.onChange = () => seen.push(ctx.store.state.account.status);
  await checkStoredKey(ctx, { silent: true });
  assert.deepEqual(seen, ['ok'], 'the silent check never shows checking');
});

test('a detection stores the answer and starts the due checks of written keys', async () => {
  const { ctx, services } = makeContext({
    detect_target: ({ id }) => (id === 'claude_cli' ? configured('sk-****disk')() : { install: 'not_installed', configuration: 'none' }),
    probe_disk_key: () => ({ status: 'ok', key_masked: 'sk-****disk' }),
  });
  ctx.store.set({ account: { status: 'none', masked: null, checkedAt: 1 } });
  await detectAll(ctx, { silent: true });
  await settle();
  const s = ctx.store.state;
  assert.deepEqual(s.detect, { claude_cli: 'vantrel', claude_app: 'not_installed' });
  assert.deepEqual(s.disk.claude_cli, { keyMasked: 'sk-****disk', incompleteReason: null });
  assert.deepEqual(s.diskKey.claude_cli, { verdict: 'ok', masked: 'sk-****disk', checkedAt: 1_000_000 });
  assert.deepEqual(
    services.calls.filter((c) => c.command === 'probe_disk_key').map((c) => c.args.id),
    ['claude_cli'],
  );

  // Fresh and unchanged: not due again. A different key on disk: due at once.
  await detectTarget(ctx, 'claude_cli', { silent: true });
  await settle();
  assert.equal(services.calls.filter((c) => c.command === 'probe_disk_key').length, 1);
  services.calls.length = 0;
  ctx.services.invoke = ((inner) => (command, args) =>
    command === 'detect_target' ? Promise.resolve(configured('sk-****new2')()) : inner(command, args))(ctx.services.invoke.bind(ctx.services));
  await detectTarget(ctx, 'claude_cli', { silent: true });
  await settle();
  assert.equal(services.calls.filter((c) => c.command === 'probe_disk_key').length, 1);
});

test('a visible detection shows checking; a failed one shows error and is logged', async () => {
  const { ctx, logged } = makeContext({
    detect_target: () => {
      throw { kind: 'failed', message: 'x', leftovers: [] };
    },
  });
  ctx.store.setFor('detect', 'claude_cli', 'installed');
  const seen = [];
  ctx.store.onChange = () => seen.push(ctx.store.state.detect.claude_cli);
  assert.equal(await detectTarget(ctx, 'claude_cli', { silent: false }), 'error');
  assert.deepEqual(seen, ['checking', 'error']);
  assert.equal(logged[0].text, 'Falha ao detectar claude_cli');
});

test('checks of one written key are shared while one runs, and failures count as offline', async () => {
  const { ctx, services, logged } = makeContext({ probe_disk_key: 'hold' });
  ctx.store.setFor('disk', 'claude_app', { keyMasked: 'sk-****disk', incompleteReason: null });
  const first = checkDiskKey(ctx, 'claude_app');
  const second = checkDiskKey(ctx, 'claude_app');
  assert.equal(first, second);
  await settle();
  assert.equal(services.pending.length, 1);
  services.pending[0].reject({ kind: 'unknown', message: 'down' });
  await first;
  assert.deepEqual(ctx.store.state.diskKey.claude_app, { verdict: 'offline', masked: 'sk-****disk', checkedAt: 1_000_000 });
  assert.equal(logged[0].text, 'Falha ao conferir a chave encontrada em claude_app');
  // Once settled, the next request starts a new check; "none" is stored as offline.
  services.pending.length = 0;
  const third = checkDiskKey(ctx, 'claude_app');
  assert.notEqual(third, first);
  await settle();
  services.pending[0].resolve({ status: 'none', key_masked: 'sk-****disk' });
  await third;
  assert.equal(ctx.store.state.diskKey.claude_app.verdict, 'offline');
});

test('adopting a written key stores it and checks the stored key silently', async () => {
  const { ctx, services } = makeContext({
    adopt_disk_key: () => 'sk-****disk',
    key_status: () => ({ status: 'ok', key_masked: 'sk-****disk' }),
  });
  ctx.store.set({ account: { status: 'none', masked: null, checkedAt: 1 } });
  const statuses = [];
  ctx.store.onChange = () => statuses.push(ctx.store.state.account.status);
  assert.equal(await adoptDiskKey(ctx, 'claude_cli'), 'sk-****disk');
  assert.deepEqual(statuses, ['checking', 'ok']);
  assert.deepEqual(
    services.calls.map((c) => c.command),
    ['adopt_disk_key', 'key_status'],
  );
});

test('opening a tool shows opening, then opened for a while; a missing tool is detected again', async () => {
  const ok = makeContext({ open_target: () => null, make_project_folder: () => ({ folder: 'C:\\Users\\ana\\Documents\\Claude' }) });
  const seen = [];
  ok.ctx.store.onChange = () => seen.push(ok.ctx.store.state.open.claude_cli);
  assert.equal(await openTarget(ok.ctx, 'claude_cli'), true);
  assert.deepEqual(seen, ['opening', 'opened']);
  // Claude Code opens in the project folder: the one the app made, as no other was chosen.
  assert.deepEqual(ok.services.calls.find((c) => c.command === 'open_target')?.args, {
    id: 'claude_cli',
    folder: 'C:\\Users\\ana\\Documents\\Claude',
  });
  assert.equal(ok.timers[0].ms, 4000);
  ok.timers[0].fn();
  assert.equal(ok.ctx.store.state.open.claude_cli, 'idle');
  // A new opening after the timer was set: the old timer leaves it alone.
  ok.ctx.store.setFor('open', 'claude_cli', 'opening');
  ok.timers[0].fn();
  assert.equal(ok.ctx.store.state.open.claude_cli, 'opening');

  const missing = makeContext({
    make_project_folder: () => ({ folder: '/home/ana/Documents/Claude' }),
    open_target: () => {
      throw { kind: 'not_installed', message: 'O Claude Code não está instalado' };
    },
    detect_target: () => ({ install: 'not_installed', configuration: 'none' }),
  });
  assert.equal(await openTarget(missing.ctx, 'claude_cli'), false);
  await settle();
  const s = missing.ctx.store.state;
  assert.equal(s.open.claude_cli, 'failed');
  assert.equal(s.openError.claude_cli, 'O Claude Code não está instalado');
  assert.equal(s.detect.claude_cli, 'not_installed');
  assert.equal(missing.logged[0].text, 'Falha ao abrir claude_cli');

  // The folder cannot be made: the opening fails with the native side's words, nothing opens.
  const blocked = makeContext({
    make_project_folder: () => {
      throw { kind: 'io', message: 'Falha ao acessar o arquivo: /home/ana/Documents/Claude (File exists)' };
    },
    open_target: () => null,
  });
  assert.equal(await openTarget(blocked.ctx, 'claude_cli'), false);
  assert.equal(blocked.ctx.store.state.openError.claude_cli, 'Falha ao acessar o arquivo: /home/ana/Documents/Claude (File exists)');
  assert.ok(!blocked.services.calls.some((c) => c.command === 'open_target'));
  // An app opens without a folder.
  const app = makeContext({ open_target: () => null });
  assert.equal(await openTarget(app.ctx, 'claude_app'), true);
  assert.deepEqual(
    app.services.calls.map((c) => [c.command, c.args]),
    [['open_target', { id: 'claude_app' }]],
  );
});
