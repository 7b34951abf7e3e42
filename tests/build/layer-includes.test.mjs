// The build holds the layers apart: a layer's sources see the headers of the layers below it and
// no others. Each layer's own compile command (compile_commands.json) preprocesses a probe that
// includes one header of every layer: the include must work for a layer below and must fail for
// one above or beside it. A wider include folder or a PUBLIC link between layers fails here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

const run = promisify(execFile);
const buildDir = process.env.QV_BUILD_DIR ?? path.resolve('build/debug');

// Every layer library, the folder whose compile command stands for it, one of its headers, and the
// layers it may build on.
const LAYERS = [
  { library: 'qv_brand', folder: 'src/brand', header: 'brand/brand_profile.h', below: [] },
  { library: 'qv_core', folder: 'src/core', header: 'core/setup_error.h', below: ['qv_brand'] },
  { library: 'qv_platform', folder: 'src/platform', header: 'platform/file_system.h', below: ['qv_brand', 'qv_core'] },
  { library: 'qv_system', folder: 'src/system', header: 'system/files/user_dirs.h', below: ['qv_brand', 'qv_core', 'qv_platform'] },
  { library: 'qv_net', folder: 'src/net', header: 'net/key_probe.h', below: ['qv_brand', 'qv_core', 'qv_platform'] },
  { library: 'qv_keys', folder: 'src/keys', header: 'keys/key_store.h', below: ['qv_brand', 'qv_core', 'qv_platform'] },
  {
    library: 'qv_targets', folder: 'src/targets', header: 'targets/target_registry.h',
    below: ['qv_brand', 'qv_core', 'qv_platform', 'qv_system', 'qv_net'],
  },
  {
    library: 'qv_commands', folder: 'src/commands', header: 'commands/command.h',
    below: ['qv_brand', 'qv_core', 'qv_platform', 'qv_system', 'qv_net', 'qv_keys', 'qv_targets'],
  },
  {
    library: 'qv_app', folder: 'src/app', header: 'app/command_set.h',
    below: ['qv_brand', 'qv_core', 'qv_platform', 'qv_system', 'qv_net', 'qv_keys', 'qv_targets', 'qv_commands'],
  },
  {
    library: 'qv_shell', folder: 'src/shell/common', header: 'shell/page_host.h',
    below: ['qv_brand', 'qv_core', 'qv_platform', 'qv_system', 'qv_net', 'qv_keys', 'qv_targets', 'qv_commands', 'qv_app'],
  },
  {
    library: 'qv_window', folder: 'src/shell/linux', header: 'shell/linux/window_shell.h',
    below: ['qv_brand', 'qv_core', 'qv_platform', 'qv_system', 'qv_net', 'qv_keys', 'qv_targets', 'qv_commands', 'qv_app', 'qv_shell'],
  },
  {
    library: 'qv_dev_host', folder: 'src/dev_host', header: 'dev_host/dev_host.h',
    below: ['qv_brand', 'qv_core', 'qv_platform', 'qv_system', 'qv_net', 'qv_keys', 'qv_targets', 'qv_commands', 'qv_app', 'qv_shell'],
  },
];

/** The compiler's words for one of the library's own sources, to preprocess `probe` instead. */
function probeCommand(entries, layer, probe) {
  const entry = entries.find((e) => e.command.includes(` ${layer.folder}/CMakeFiles/${layer.library}.dir/`));
  assert.ok(entry, `no compile command for ${layer.library} in compile_commands.json`);
  const words = entry.command.split(/\s+/);
  const kept = [];
  for (let i = 0; i < words.length; i += 1) {
    // Nothing is written: no object, no dependency file.
    if (['-o', '-c', '-MT', '-MF'].includes(words[i])) { i += 1; continue; }
    if (words[i] === '-MD') continue;
    kept.push(words[i]);
  }
  return { directory: entry.directory, compiler: kept[0], args: [...kept.slice(1), '-E', '-o', '/dev/null', probe] };
}

test('each layer sees the headers of the layers below it and of no other', async () => {
  const entries = JSON.parse(await readFile(path.join(buildDir, 'compile_commands.json'), 'utf8'));
  const work = await mkdtemp(path.join(os.tmpdir(), 'qv-layers-'));
  try {
    const seen = [];
    for (const layer of LAYERS) {
      for (const other of LAYERS) {
        if (other === layer) continue;
        const probe = path.join(work, `${layer.library}-${other.library}.cpp`);
        await writeFile(probe, `#include "${other.header}"\n`);
        const { directory, compiler, args } = probeCommand(entries, layer, probe);
        const compiles = await run(compiler, args, { cwd: directory, maxBuffer: 1 << 26 }).then(() => true, () => false);
        seen.push(`${layer.library} ${compiles ? 'sees' : 'does not see'} ${other.library}`);
      }
    }
    const expected = LAYERS.flatMap((layer) => LAYERS.filter((other) => other !== layer)
      .map((other) => `${layer.library} ${layer.below.includes(other.library) ? 'sees' : 'does not see'} ${other.library}`));
    assert.deepEqual(seen, expected);
  } finally {
    await rm(work, { recursive: true, force: true });
  }
});
