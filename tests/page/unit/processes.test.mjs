// The test fixtures' process clean-up: what a started program starts in turn ends with it, even
// when it moved to a session of its own or ignores SIGTERM, and a profile's folder goes only once
// nothing of its own writes there.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { markedProcesses, startMarked, waitUntil } from '../processes.mjs';
import { makeSandbox } from '../sandbox.mjs';

// A writer that leaves its parent's session and keeps writing into $1 until killed, and a
// grandchild that ignores SIGTERM; their ids go to $1/pids once both run.
const TREE = `
  setsid bash -c 'while :; do date +%N > "$0/written"; done' "$1" &
  echo $! >> "$1/pids"
  bash -c 'trap "" TERM; while :; do sleep 0.05; done' &
  echo $! >> "$1/pids"
  wait
`;

test('stopping a started program ends and awaits everything it started, in any session', async () => {
  const dir = await mkdtemp(path.join(tmpdir(), 'qv-processes-'));
  try {
    const tree = startMarked('bash', ['-c', TREE, 'tree', dir], { stdio: 'ignore' });
    await waitUntil(async () => (await readFile(path.join(dir, 'pids'), 'utf8').catch(() => '')).split('\n').length > 2, 'the tree to start');
    await waitUntil(() => existsSync(path.join(dir, 'written')), 'the writer to write');
    const pids = (await readFile(path.join(dir, 'pids'), 'utf8')).split('\n').filter(Boolean).map(Number);
    const marked = (await markedProcesses(tree.mark)).map((p) => p.pid);
    for (const pid of pids) assert.ok(marked.includes(pid), `${pid} carries the mark`);

    await tree.stop();
    assert.deepEqual(await markedProcesses(tree.mark), []);
    // The writer's session left no survivor: the folder goes in one pass and nothing refills it.
    await rm(dir, { recursive: true });
    assert.equal(existsSync(dir), false);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});

test('a profile is removed only after the programs started in it have ended', async () => {
  const sandbox = await makeSandbox();
  // Started in a session of its own with the profile's environment and left running, as a window's
  // helper process would be.
  const writer = spawn('bash', ['-c', 'while :; do date +%N > "$HOME/cache"; done'], {
    env: sandbox.env,
    stdio: 'ignore',
    detached: true,
  });
  writer.unref();
  const mark = sandbox.env.QV_TEST_MARKS?.split(' ').at(-1) ?? '';
  try {
    await waitUntil(() => existsSync(path.join(sandbox.env.HOME ?? '', 'cache')), 'the writer to write');
    // The writer carries the profile's mark (so may the `date` it runs at that moment).
    assert.ok(
      (await markedProcesses(mark)).some((p) => p.pid === writer.pid),
      'the writer carries the mark',
    );
  } finally {
    await sandbox.cleanup();
    try {
      process.kill(writer.pid ?? 0, 'SIGKILL'); // only when the clean-up missed it
    } catch {
      // ended by the clean-up
    }
  }
  assert.equal(existsSync(sandbox.dir), false);
  assert.deepEqual(await markedProcesses(mark), [], 'nothing started in the profile still runs');
});
