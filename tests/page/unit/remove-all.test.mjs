import assert from 'node:assert/strict';
import { test } from 'node:test';

import { advanceRemoval, emptyRemoval, removalView, removeFromTools } from '../../../ui/assets/account/remove-all.js';
import { makeContext, settle } from './support.mjs';

const ours = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd' };
const removed = { install: 'installed', configuration: 'none' };

test('tools are freed one after the other; a failure marks only its row and the next tool still runs', async () => {
  const detected = { claude_cli: ours, claude_app: ours };
  const { ctx, services, logged } = makeContext({
    unconfigure_target: 'hold',
    detect_target: ({ id }) => detected[id],
    probe_disk_key: () => ({ status: 'ok', key_masked: 'sk-****abcd' }),
  });
  let removal = emptyRemoval();
  const painted = [];
  const run = removeFromTools(ctx, ['claude_cli', 'claude_app'], (event) => {
    removal = advanceRemoval(removal, event);
    painted.push({ ...removal.rows });
  });
  await settle();
  assert.equal(ctx.store.state.busy, true);
  assert.deepEqual(
    services.pending.map((p) => p.args.id),
    ['claude_cli'],
    'the second tool waits for the first',
  );
  assert.deepEqual(removalView(removal, ctx.brand.toolIds), { ids: ['claude_cli'], removing: true, ok: 0, n: 1 });

  services.pending.shift().reject({ kind: 'io', message: 'Disco cheio' });
  await settle();
  await settle();
  assert.deepEqual(
    services.pending.map((p) => p.args.id),
    ['claude_app'],
    'the failure did not stop the run',
  );
  detected.claude_app = removed;
  services.pending.shift().resolve({ changed: true, restart_required: true });
  assert.deepEqual(await run, ['claude_app']);

  // Each row's start and outcome reach the screen as they happen.
  assert.deepEqual(painted, [
    { claude_cli: 'removing' },
    { claude_cli: 'failed' },
    { claude_cli: 'failed', claude_app: 'removing' },
    { claude_cli: 'failed', claude_app: 'done' },
  ]);
  assert.deepEqual(removal, { rows: { claude_cli: 'failed', claude_app: 'done' }, errors: { claude_cli: 'Disco cheio' } });
  assert.deepEqual(removalView(removal, ctx.brand.toolIds), { ids: ['claude_cli', 'claude_app'], removing: false, ok: 1, n: 2 });
  assert.equal(ctx.store.state.busy, false);
  // Each tool was detected again right after its own removal.
  const order = services.calls.filter((c) => c.command !== 'probe_disk_key').map((c) => `${c.command}:${c.args.id}`);
  assert.deepEqual(order, ['unconfigure_target:claude_cli', 'detect_target:claude_cli', 'unconfigure_target:claude_app', 'detect_target:claude_app']);
  assert.equal(ctx.store.state.detect.claude_app, 'installed');
  assert.equal(ctx.store.state.detect.claude_cli, 'vantrel');
  assert.deepEqual(
    logged.map((l) => l.text),
    ['Falha ao remover o Quorvane de claude_cli'],
  );
});

test('retrying a failed row touches only that tool and clears its message', async () => {
  const { ctx, services } = makeContext({
    unconfigure_target: () => ({ changed: true, restart_required: false }),
    detect_target: () => removed,
  });
  let removal = { rows: { claude_cli: 'failed', claude_app: 'done' }, errors: { claude_cli: 'Disco cheio' } };
  const dispatch = (event) => (removal = advanceRemoval(removal, event));
  assert.deepEqual(await removeFromTools(ctx, ['claude_cli'], dispatch), []);
  assert.deepEqual(removal, { rows: { claude_cli: 'done', claude_app: 'done' }, errors: {} });
  assert.deepEqual(
    services.calls.filter((c) => c.command === 'unconfigure_target').map((c) => c.args),
    [{ id: 'claude_cli' }],
  );
  assert.deepEqual(removalView(removal, ctx.brand.toolIds), { ids: ['claude_cli', 'claude_app'], removing: false, ok: 2, n: 2 });
});

test('a failing detection after a removal still ends the run and frees the page', async () => {
  const { ctx } = makeContext({
    unconfigure_target: () => ({ changed: true }),
    detect_target: () => {
      throw { kind: 'io', message: 'sem acesso' };
    },
  });
  let removal = emptyRemoval();
  const dispatch = (event) => (removal = advanceRemoval(removal, event));
  assert.deepEqual(await removeFromTools(ctx, ['claude_cli', 'claude_app'], dispatch), []);
  assert.deepEqual(removal.rows, { claude_cli: 'done', claude_app: 'done' });
  assert.equal(ctx.store.state.busy, false);
});
