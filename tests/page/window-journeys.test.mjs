// A user's journey in the real window (WebKitGTK through WebKitWebDriver, under Xvfb): paste a key,
// then take the product out of every tool, against the real native side with a Secret Service of
// this run's own. The window runs with its compiled-in local deployment, where no gateway answers:
// the pasted key is stored untested.
import assert from 'node:assert/strict';
import { chmod, copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { clearStoredKey, filesStartingWith, readJson, storedKey, testKey } from './journey-support.mjs';
import { waitUntil } from './processes.mjs';
import { makeSandbox } from './sandbox.mjs';
import { openWindow } from './window-host.mjs';

const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
const USER_SETTINGS = path.join(SOURCE_DIR, 'tests/integration/claude_cli/user-settings.json');

let sandbox;
let window;
before(async () => {
  await clearStoredKey();
  sandbox = await makeSandbox();
  const home = sandbox.env.HOME ?? '';
  const bin = path.join(home, '.local', 'bin');
  await mkdir(bin, { recursive: true });
  await writeFile(path.join(bin, 'claude.exe'), '#!/bin/sh\nexit 0\n');
  await chmod(path.join(bin, 'claude.exe'), 0o755);
  await mkdir(path.join(home, '.claude'), { recursive: true });
  await copyFile(USER_SETTINGS, path.join(home, '.claude', 'settings.json'));
  // Inside the private bus session GTK would start an accessibility bus that outlives the test.
  window = await openWindow({ ...sandbox.env, NO_AT_BRIDGE: '1', TZ: 'UTC' });
  await until(
    () => window.session.execute('return document.querySelector(".screen--home .keystrip:not(.keystrip--empty)") !== null'),
    'the home screen with the key strip',
  );
});
after(async () => {
  await window?.close();
  await sandbox?.cleanup();
});

/** @param {() => Promise<unknown>} condition @param {string} what */
const until = (condition, what) => waitUntil(condition, what);

const text = (css) => window.session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [css]);
/** Clicks the button named `name`; the page repaints whole, so a button found a moment ago may be gone. */
async function clickButton(name) {
  let lastError;
  const clicked = async () => {
    try {
      await window.session.click(await window.session.findByXPath(`//button[normalize-space()="${name}"]`));
      return true;
    } catch (error) {
      lastError = error;
      return false;
    }
  };
  await waitUntil(clicked, `a button "${name}" to click`).catch((error) => {
    throw new Error(`${error.message} (last attempt: ${lastError?.message})`);
  });
}
const shownText = (wanted) => window.session.execute('return document.body.innerText.includes(arguments[0])', [wanted]);

test('paste a key, then remove the product from every tool, in the window', async () => {
  const { session } = window;
  const key = testKey('window');
  const home = sandbox.env.HOME ?? '';
  const settings = path.join(home, '.claude', 'settings.json');

  await clickButton('Já tenho uma chave');
  await until(() => session.execute('return document.activeElement?.id === "paste-key-input"'), 'focus in the key field');
  const input = await session.findElement('#paste-key-input');
  await session.type(input, ` ${key} \uE007`);
  await until(async () => (await text('h1')) === 'Sua chave Quorvane está pronta', 'the key-ready screen');
  assert.equal(await text('.keyplate__mask'), 'sk-\u2060****6789');
  assert.equal(await shownText('A chave foi guardada, mas não consegui testá-la agora.'), true);
  assert.equal(await storedKey(), key);

  // The tool flow is not part of this journey: the page configures Claude Code through its bridge.
  const configured = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__qvPage.ctx.services.invoke('configure_target', { id: 'claude_cli' }).then(
       (ok) => done({ ok }), (error) => done({ error }));`,
  );
  assert.ok(configured.ok, JSON.stringify(configured));
  assert.equal((await readJson(settings)).env.ANTHROPIC_AUTH_TOKEN, key);

  await clickButton('Escolher uma ferramenta');
  await clickButton('Conta');
  await until(() => shownText('Claude Code: Configurado com o Quorvane'), 'Claude Code shown as configured');
  await clickButton('Remover o Quorvane de tudo');
  await until(() => session.execute('return document.querySelector("dialog[open]") !== null'), 'the removal dialog');
  await clickButton('Remover de todas');
  await until(async () => (await text('.detail__pane h2')) === 'Ferramentas sem o Quorvane: 1 de 1', 'the removal summary');
  assert.equal(await text('.removal__row'), 'Claude Code: Quorvane removido');
  if (process.env.QV_SCREENSHOT_DIR) {
    await writeFile(path.join(process.env.QV_SCREENSHOT_DIR, 'remove-all-webkit-pt-BR.png'), await session.screenshot());
  }

  assert.deepEqual(await readJson(settings), JSON.parse(await readFile(USER_SETTINGS, 'utf8')));
  // No tool record is left (by target id); the app's own records, such as the folder it put on the
  // user's Path for Claude Code, stay until that tool is uninstalled.
  const state = await readJson(path.join(sandbox.env.LOCALAPPDATA ?? '', 'Quorvane Setup', 'state.json'));
  assert.deepEqual(
    Object.keys(state).filter((id) => ['claude_cli', 'claude_app', 'codex_cli', 'codex_app'].includes(id)),
    [],
  );
  // Configure and removal each backed up the file; within the same second the later copy takes
  // a counter, so both stay, in order.
  const backups = (await filesStartingWith(path.dirname(settings), 'settings.json.bak-')).sort();
  assert.equal(backups.length, 2, backups.join(', '));
  const backupOf = (/** @type {string} */ name) => readJson(path.join(path.dirname(settings), name));
  assert.equal((await backupOf(backups[1])).env.ANTHROPIC_AUTH_TOKEN, key);
  assert.deepEqual(await backupOf(backups[0]), JSON.parse(await readFile(USER_SETTINGS, 'utf8')));
  assert.equal(await storedKey(), key, 'removal is not signing out');
  const markup = await session.execute('return document.documentElement.outerHTML');
  assert.equal(markup.includes(key), false, 'the key is nowhere in the page');
});
