// A sandbox's PATH holds none of the machine's folders: the tools a user installed there (Claude
// Code and Codex through npm, in a folder first on the user's PATH) are neither detected nor run
// by anything started in a sandbox, and both builders of its system folder agree.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, mkdtemp, readdir, readlink, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { makeToolboxProfile } from '../journeys/machine.mjs';
import { makeSandboxPrograms, sandboxProgramNames, searchFolders } from '../sandbox-programs.mjs';

const run = promisify(execFile);
const SOURCE_DIR = path.resolve(import.meta.dirname, '../../..');
const TOOLBOX = path.join(SOURCE_DIR, 'tests/fixtures/toolbox');
// What the product looks for by name: the user's tools, and the Windows programs the toolbox plays.
const LOOKED_FOR = ['claude', 'claude.exe', 'codex', 'codex.exe', 'npm', 'winget', 'powershell.exe', 'cmd', 'wt', 'wt.exe', 'xdg-open'];

/** A folder of stand-ins named `names` that record being run in `ran`. @param {string[]} names */
async function foreignFolder(names) {
  const dir = await mkdtemp(path.join(tmpdir(), 'qv-foreign-'));
  const ran = path.join(dir, 'ran');
  for (const name of names) {
    await writeFile(path.join(dir, name), `#!/bin/sh\necho "${name}" >> '${ran}'\nexit 0\n`);
    await chmod(path.join(dir, name), 0o755);
  }
  return { dir, ran };
}

/** @param {string} dir @returns {Promise<[string, string][]>} each link's name and target */
async function links(dir) {
  const names = (await readdir(dir)).sort();
  return Promise.all(names.map(async (name) => /** @type {[string, string]} */ ([name, await readlink(path.join(dir, name))])));
}

test('a toolbox profile neither finds nor runs the tools on the machine’s own PATH', async () => {
  const foreign = await foreignFolder(LOOKED_FOR);
  const machinePath = process.env.PATH;
  process.env.PATH = `${foreign.dir}:${machinePath}`;
  /** @type {Awaited<ReturnType<typeof makeToolboxProfile>> | undefined} */
  let machine;
  try {
    machine = await makeToolboxProfile({ gateway: 'https://127.0.0.1:9' });
    const folders = (machine.env.PATH ?? '').split(':');
    for (const folder of folders) assert.ok(folder === TOOLBOX || folder.startsWith(`${machine.dir}/`), `${folder} on the profile's PATH`);
    // The toolbox's cmd runs a command by name as Windows would, with the PATH it was given.
    const { stdout } = await run(path.join(TOOLBOX, 'cmd'), ['/C', 'bash', '-c', 'echo "$PATH"'], { env: machine.env });
    assert.equal(stdout.trim(), machine.env.PATH);
    for (const tool of ['claude', 'codex']) {
      await assert.rejects(run(path.join(TOOLBOX, 'cmd'), ['/C', tool, '--version'], { env: machine.env }), `cmd /C ${tool}`);
    }
    assert.equal(existsSync(foreign.ran), false, 'no stand-in ran');
  } finally {
    process.env.PATH = machinePath;
    await machine?.cleanup();
    await rm(foreign.dir, { recursive: true, force: true });
  }
});

test('both builders make the same system folder, with none of the programs the product looks for', async () => {
  // jq stands for a system program a sandbox does offer.
  const foreign = await foreignFolder([...LOOKED_FOR, 'jq']);
  const work = await mkdtemp(path.join(tmpdir(), 'qv-system-bin-'));
  try {
    const names = sandboxProgramNames();
    for (const name of LOOKED_FOR) assert.ok(!names.includes(name), `${name} is not a sandbox program`);
    const fromModule = await makeSandboxPrograms(path.join(work, 'module'), { folders: [foreign.dir, ...searchFolders()] });
    const shell = path.join(SOURCE_DIR, 'tests/integration/support/sandbox-programs.sh');
    await run('bash', ['-c', 'source "$0"; make_sandbox_programs "$1"', shell, path.join(work, 'shell')], {
      env: { ...process.env, PATH: `${foreign.dir}:${process.env.PATH}` },
    });
    const made = await links(fromModule);
    assert.deepEqual(await links(path.join(work, 'shell')), made);
    // Only listed programs, each the first found: the machine's bash, the folder's jq.
    for (const [name] of made) assert.ok(names.includes(name), `${name} is listed`);
    assert.ok(made.some(([name]) => name === 'bash'));
    assert.deepEqual(
      made.find(([name]) => name === 'jq'),
      ['jq', path.join(foreign.dir, 'jq')],
    );
  } finally {
    await rm(work, { recursive: true, force: true });
    await rm(foreign.dir, { recursive: true, force: true });
  }
});
