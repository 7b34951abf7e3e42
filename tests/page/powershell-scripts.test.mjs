// Every script the native side hands to PowerShell parses as PowerShell, and every single-quoted
// literal in it reads back as exactly the value it was built from. Nothing here runs a real
// PowerShell: the scripts come from the simulated toolbox's log while the developer host walks the
// Claude targets' operations on profiles whose folders have the names that break quoting (spaces,
// an ASCII and a typographic apostrophe, non-ASCII letters, a path over 260 characters), and
// tree-sitter's PowerShell grammar reads them.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Language, Parser } from 'web-tree-sitter';

import { makeToolboxProfile } from './journeys/machine.mjs';

const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
const GRAMMAR = path.join(SOURCE_DIR, 'node_modules/tree-sitter-powershell/tree-sitter-powershell.wasm');

// What PowerShell takes for a single quote: the ASCII one and U+2018 to U+201B. The grammar knows
// only the ASCII one, so the typographic ones are checked here, by PowerShell's own rule.
const QUOTES = new Set(["'", '\u2018', '\u2019', '\u201a', '\u201b']);

/**
 * The value of a single-quoted literal as PowerShell reads it, or an error when a quote inside
 * is not doubled (PowerShell would end the string there).
 * @param {string} literal the literal with its quotes
 */
function decodeSingleQuoted(literal) {
  const chars = [...literal];
  assert.ok(chars.length >= 2 && QUOTES.has(chars[0]) && QUOTES.has(chars.at(-1) ?? ''), `not a single-quoted literal: ${literal}`);
  let value = '';
  for (let i = 1; i < chars.length - 1; i++) {
    if (QUOTES.has(chars[i])) {
      if (i + 1 >= chars.length - 1 || !QUOTES.has(chars[i + 1])) throw new Error(`a lone quote ends ${literal} early`);
      i++;
    }
    value += chars[i];
  }
  return value;
}

/** @param {import('web-tree-sitter').Node} node @param {(node: import('web-tree-sitter').Node) => void} visit */
function walk(node, visit) {
  visit(node);
  for (const child of node.children) if (child) walk(child, visit);
}

/** Folder names that have broken quoting somewhere, each a user's whole profile folder. */
const LONG = Array.from({ length: 6 }, (_, i) => `pasta com nome comprido número ${i} para passar dos limites`).join('/');
const FOLDERS = [
  { name: 'spaces', folder: 'Ana Maria Souza' },
  { name: 'ASCII apostrophe', folder: "Joana D'Arc" },
  { name: 'typographic apostrophe', folder: 'Joana D\u2019Arc \u2018aspas\u2019 \u201avárias\u201b' },
  { name: 'non-ASCII letters', folder: 'João Conceição Ñandú' },
  { name: 'a path over 260 characters', folder: `Longo/${LONG}` },
];

/**
 * The Claude targets' operations that hand scripts to PowerShell, in an order that reaches each
 * of them (the app installed, running, then closed, restarted and removed). Those whose scripts
 * carry no folder of the profile run for the first profile only.
 * @param {Awaited<ReturnType<typeof makeToolboxProfile>>} machine @param {boolean} all
 */
async function walkTargets(machine, all) {
  const answers = [];
  for (const [command, args, carriesPaths] of /** @type {[string, object, boolean][]} */ ([
    ['detect_target', { id: 'claude_app' }, false],
    ['install_target', { id: 'claude_app' }, true],
    ['open_target', { id: 'claude_app' }, true],
    ['close_target', { id: 'claude_app' }, true],
    ['restart_target', { id: 'claude_app' }, true],
    ['uninstall_target', { id: 'claude_app' }, true],
    ['install_target', { id: 'claude_cli' }, false],
    ['open_target', { id: 'claude_cli' }, true],
    ['uninstall_target', { id: 'claude_cli' }, false],
  ])) {
    if (!all && !carriesPaths) continue;
    // Failures are answers too (an install script at an address nothing serves): what counts here
    // is what was handed to PowerShell on the way.
    answers.push(await machine.call(command, args).catch((error) => String(error)));
  }
  if (all) {
    // The app installed as an AppX package is removed by a script of its own.
    await mkdir(path.join(machine.state, 'appx'), { recursive: true });
    await writeFile(path.join(machine.state, 'appx', 'Claude'), '');
    answers.push(await machine.call('uninstall_target', { id: 'claude_app' }).catch((error) => String(error)));
  }
  return answers;
}

describe('scripts handed to PowerShell', { concurrency: true }, () => {
  /** @type {Parser} */
  let parser;
  before(async () => {
    await Parser.init();
    parser = new Parser();
    parser.setLanguage(await Language.load(GRAMMAR));
  });

  test('the grammar finds what is wrong, and the decoder what the grammar cannot see', () => {
    const broken = parser.parse("Get-Process -Name 'claude");
    let errors = 0;
    walk(/** @type {import('web-tree-sitter').Node} */ (broken?.rootNode), (n) => (errors += n.type === 'ERROR' || n.isMissing ? 1 : 0));
    assert.ok(errors > 0, 'an unclosed string is an error');
    assert.equal(decodeSingleQuoted("'O''Brien'"), "O'Brien");
    assert.equal(decodeSingleQuoted('\u2018D\u2019\u2019Arc\u2019'), 'D\u2019Arc');
    assert.throws(() => decodeSingleQuoted("'D\u2019Arc'"), /lone quote/);
  });

  for (const { name, folder } of FOLDERS) {
    // The profiles are independent: they run side by side.
    describe(`a profile folder with ${name}`, { concurrency: true }, () => {
      /** @type {Awaited<ReturnType<typeof makeToolboxProfile>>} */
      let machine;
      /** @type {string} */
      let root;
      /** @type {{program: string, argv: string[], decoded?: string}[]} */
      let calls;
      before(async () => {
        // No service answers these origins: nothing in these operations needs one to reach
        // PowerShell.
        machine = await makeToolboxProfile({ gateway: 'https://127.0.0.1:9' });
        root = path.join(machine.dir, 'Users', folder);
        const local = path.join(root, 'AppData', 'Local');
        await mkdir(local, { recursive: true });
        Object.assign(machine.env, { HOME: root, USERPROFILE: root, LOCALAPPDATA: local, APPDATA: path.join(root, 'AppData', 'Roaming') });
        // The app runs from its install folder once installed, so closing and restarting have a
        // process to look for.
        await machine.scenario(
          'winget-install',
          `mkdir -p "$QV_TOOLBOX_STATE/running"; printf '%s\\n' "$LOCALAPPDATA/AnthropicClaude/claude.exe" >"$QV_TOOLBOX_STATE/running/Claude"`,
        );
        await walkTargets(machine, folder === FOLDERS[0].folder);
        calls = await machine.toolboxCalls();
      });
      after(async () => machine?.cleanup());

      test('every script parses, and its quoted values read back as built', () => {
        const scripts = calls.filter((c) => c.program === 'powershell.exe').map((c) => c.decoded ?? c.argv[c.argv.indexOf('-Command') + 1]);
        assert.ok(scripts.length >= 4, `PowerShell ran ${scripts.length} scripts`);
        let pathsSeen = 0;
        for (const script of scripts) {
          const tree = parser.parse(script);
          assert.ok(tree, script);
          const problems = [];
          walk(tree.rootNode, (n) => {
            if (n.type === 'ERROR' || n.isMissing)
              problems.push(`${n.type}${n.isMissing ? ' (missing)' : ''} at ${n.startIndex}: ${n.text.slice(0, 40)}`);
          });
          assert.deepEqual(problems, [], `script: ${script}`);
          walk(tree.rootNode, (n) => {
            if (n.type !== 'verbatim_string_characters') return;
            const value = decodeSingleQuoted(n.text);
            // A value that names the profile's folder is a path built from it: all of it.
            if (value.includes(path.basename(folder))) {
              pathsSeen++;
              assert.ok(value.startsWith(root), `literal ${n.text} reads back as ${value}, not a path under ${root}`);
            }
          });
        }
        assert.ok(pathsSeen > 0, 'no script carried a path of the profile');
      });
    });
  }
});
