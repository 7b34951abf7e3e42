// The page's bundle as the build makes it, in a copy of the source tree (so no other suite's
// build changes under it): made again whenever a source module changes, a failed bundling fails
// the build, and a tree without the bundler stops at configure with what to run.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cp, mkdtemp, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
// What a configure of the page needs; tests and benchmarks stay out of the copy's build.
const TREE = ['CMakeLists.txt', 'cmake', 'deploy', 'res', 'scripts', 'src', 'ui', 'package.json', 'package-lock.json'];

/**
 * @param {string} program
 * @param {string[]} args
 * @returns {Promise<{ code: number | null, output: string }>}
 */
function run(program, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    child.once('error', reject);
    child.once('close', (code) => resolve({ code, output }));
  });
}

/** A copy of the tree, with or without the installed page tooling. @param {boolean} withTools */
async function copyTree(withTools) {
  const root = await mkdtemp(path.join(tmpdir(), 'qv-bundle-'));
  const tree = path.join(root, 'tree');
  for (const entry of TREE) await cp(path.join(SOURCE_DIR, entry), path.join(tree, entry), { recursive: true });
  if (withTools) await symlink(path.join(SOURCE_DIR, 'node_modules'), path.join(tree, 'node_modules'));
  return { root, tree, build: path.join(root, 'build') };
}

/** @param {{ tree: string, build: string }} copy */
function configure(copy) {
  return run('cmake', [
    '-S',
    copy.tree,
    '-B',
    copy.build,
    '-G',
    'Ninja',
    '-DQV_DEPLOYMENT=production',
    '-DQV_BUILD_TESTS=OFF',
    '-DQV_BUILD_BENCHMARKS=OFF',
  ]);
}

/**
 * The bytes of one page file as the build compiles it in, read back from its generated source.
 * @param {string} build
 * @param {string} pagePath
 */
async function embedded(build, pagePath) {
  const table = await readFile(path.join(build, 'ui/embedded/page_files.cpp'), 'utf8');
  const symbol = new RegExp(`\\{"${pagePath.replace(/[.]/g, '\\.')}", \\{reinterpret_cast<const char\\*>\\((page_file_\\d+)\\)`).exec(table)?.[1];
  assert.ok(symbol, `${pagePath} is not compiled in`);
  const source = await readFile(path.join(build, `ui/embedded/${symbol}.cpp`), 'utf8');
  const bytes = [...source.matchAll(/0x([0-9a-f]{2})/g)].map((match) => Number.parseInt(match[1], 16));
  return Buffer.from(bytes).toString('utf8');
}

describe('the page bundle in a copy of the tree', () => {
  /** @type {{ root: string, tree: string, build: string }} */
  let copy;
  before(async () => {
    copy = await copyTree(true);
    const configured = await configure(copy);
    assert.equal(configured.code, 0, configured.output);
  });
  after(async () => {
    await rm(copy.root, { recursive: true, force: true });
  });

  test('is made again from a changed module and a broken one fails the build', async () => {
    const build = () => run('cmake', ['--build', copy.build, '--target', 'qv_page_files']);
    const first = await build();
    assert.equal(first.code, 0, first.output);
    const original = await embedded(copy.build, 'assets/page.js');
    assert.ok(original.includes('Language'), 'the English catalogue rides in the bundle');
    assert.ok(!original.includes('Idioma renovado'));

    const english = path.join(copy.tree, 'ui/assets/catalogue/en.js');
    const text = await readFile(english, 'utf8');
    assert.ok(text.includes('"header.lang": "Language"'));
    await writeFile(english, text.replace('"header.lang": "Language"', '"header.lang": "Idioma renovado"'));
    const second = await build();
    assert.equal(second.code, 0, second.output);
    assert.match(second.output, /Bundling the page/);
    assert.ok((await embedded(copy.build, 'assets/page.js')).includes('Idioma renovado'));

    // Nothing changed: nothing is made again.
    const idle = await build();
    assert.equal(idle.code, 0, idle.output);
    assert.doesNotMatch(idle.output, /Bundling the page/);

    await writeFile(english, text.replace('"header.lang": "Language"', '"header.lang": "Language",,'));
    const broken = await build();
    assert.notEqual(broken.code, 0, broken.output);
    assert.match(broken.output, /catalogue\/en\.js/);
    // The next build tries again rather than keeping what the failed one left.
    const stillBroken = await build();
    assert.notEqual(stillBroken.code, 0, stillBroken.output);
  });
});

test('a tree without the installed bundler stops at configure and says what to run', async () => {
  const copy = await copyTree(false);
  try {
    const configured = await configure(copy);
    assert.notEqual(configured.code, 0);
    // CMake wraps the message's lines.
    const message = configured.output.replace(/\s+/g, ' ');
    assert.match(message, /esbuild \d+\.\d+\.\d+ \(pinned in package\.json\), but esbuild is not installed/);
    assert.match(message, /Run scripts\/install-deps\.sh \(or `npm ci` in \S+\), then configure again/);
  } finally {
    await rm(copy.root, { recursive: true, force: true });
  }
});
