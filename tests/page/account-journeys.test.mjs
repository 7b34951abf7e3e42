// The account screen and the key-ready screen against the real native side: the developer host in
// a sandbox profile with the simulated Windows toolbox, the local gateway, and a Secret Service of
// this run's own. After each journey the disk is read back: the tool's settings file, the state
// file, the backups and the stored key.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile, chmod, copyFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, beforeEach, test } from 'node:test';

import { WJ, axeFindings } from './browser/harness.mjs';
import { launchChromium, withoutSessionBus } from './chromium.mjs';
import { startDevServe } from './dev-serve.mjs';
import { clearStoredKey, filesStartingWith, makeToolSandbox, probeAnswers, readJson, storedKey, testKey } from './journey-support.mjs';
import { LANGUAGES, eventually, portugueseLeftovers, textsOf } from './journeys/flow-page.mjs';
import { startGateway } from './journeys/machine.mjs';

const execFileAsync = promisify(execFile);
const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
const USER_SETTINGS = path.join(SOURCE_DIR, 'tests/integration/claude_cli/user-settings.json');

let gateway;
let browser;
before(async () => {
  gateway = await startGateway();
  browser = await launchChromium({ env: withoutSessionBus() });
});
after(async () => {
  await browser?.close();
  await gateway?.stop();
});
beforeEach(async () => {
  await gateway.answer(probeAnswers.ok);
  await clearStoredKey();
});

/**
 * A profile where Claude Code is installed and holds the user's own settings, configured by this
 * application with `key` (which stays stored unless `keepStored` is false).
 */
async function profileWithClaudeCode(key, { keepStored = true } = {}) {
  const sandbox = await makeToolSandbox(gateway);
  // Backup names carry the local time; the journeys compute them in UTC.
  sandbox.env.TZ = 'UTC';
  const home = sandbox.home;
  const bin = path.join(home, '.local', 'bin');
  await mkdir(bin, { recursive: true });
  await writeFile(path.join(bin, 'claude.exe'), '#!/bin/sh\nexit 0\n');
  await chmod(path.join(bin, 'claude.exe'), 0o755);
  await mkdir(path.join(home, '.claude'), { recursive: true });
  await copyFile(USER_SETTINGS, settingsPath(sandbox));
  await sandbox.call('configure_target', { id: 'claude_cli', apiKey: key });
  if (!keepStored) await clearStoredKey();
  return sandbox;
}

const settingsPath = (sandbox) => path.join(sandbox.home, '.claude', 'settings.json');
const statePath = (sandbox) => path.join(sandbox.env.LOCALAPPDATA ?? '', 'Quorvane Setup', 'state.json');
// The tools' records in the state file, by target id. The app's own records stay beside them
// after a removal: the folder it put on the user's Path (until Claude Code is uninstalled), the
// project folders, a restart that waits.
const TARGET_IDS = ['claude_cli', 'claude_app', 'codex_cli', 'codex_app'];
const toolRecords = async (sandbox) =>
  Object.fromEntries(Object.entries((await readJson(statePath(sandbox))) ?? {}).filter(([id]) => TARGET_IDS.includes(id)));
const writtenKey = async (sandbox) => (await readJson(settingsPath(sandbox)))?.env?.ANTHROPIC_AUTH_TOKEN ?? null;

/**
 * Makes every backup of `file` fail until the returned function is called: its folder is made
 * immutable, so that not even root can create a file in it, while the file itself still reads.
 * (Taking the backups' names is not enough: a backup passes over a taken name.)
 */
async function blockBackups(file) {
  const folder = path.dirname(file);
  await execFileAsync('chattr', ['+i', folder]);
  return () => execFileAsync('chattr', ['-i', folder]);
}

/** The developer host in `sandbox` and the page in Chromium, on home with the key checked. */
async function openPage(sandbox, language = 'pt-BR') {
  const serve = await startDevServe({ env: sandbox.env });
  const context = await browser.newContext({ viewport: { width: 960, height: 600 }, bypassCSP: true });
  await context.addInitScript((value) => localStorage.setItem('quorvane-setup.language', value), language);
  const page = await context.newPage();
  const console = [];
  page.on('console', (message) => console.push(message.text()));
  page.on('pageerror', (error) => console.push(`pageerror: ${error.message}`));
  await page.goto(serve.address);
  await page.waitForSelector('.screen--home');
  await page.waitForSelector('.keystrip:not(.keystrip--empty)');
  await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
  return {
    page,
    serve,
    console,
    close: async () => {
      await context.close();
      await serve.stop();
      await sandbox.cleanup();
    },
  };
}

const goToAccount = (page) => page.evaluate(() => window.__qvPage.navigate({ name: 'account' }));

test('with no stored key, the working key found in Claude Code is adopted into the key store', async () => {
  const key = testKey('found');
  const sandbox = await profileWithClaudeCode(key, { keepStored: false });
  const settingsBefore = await readFile(settingsPath(sandbox));
  const opened = await openPage(sandbox);
  const { page } = opened;
  try {
    await goToAccount(page);
    await page.getByRole('heading', { level: 3, name: 'Chave encontrada neste computador' }).waitFor();
    assert.deepEqual(await axeFindings(page), []);
    await page.getByRole('button', { name: 'Usar a chave encontrada neste computador' }).click();
    await page.getByRole('heading', { level: 2, name: 'Sua chave está ativa' }).waitFor();
    assert.equal(await page.locator('.keystrip__value').textContent(), `sk-${WJ}****6789`);
    assert.equal(await storedKey(), key);
    assert.deepEqual(await readFile(settingsPath(sandbox)), settingsBefore, 'the tool is left as it was');
    assert.equal((await page.content()).includes(key), false);
    assert.equal(opened.console.some((line) => line.includes(key)) || opened.serve.stderr().includes(key), false);
  } finally {
    await opened.close();
  }
});

test('a new key pasted while Claude Code holds the old one: the key-ready screen moves the tool to it', async () => {
  const oldKey = testKey('old1');
  const newKey = testKey('new2').replace('0123456789', '9876543210');
  const sandbox = await profileWithClaudeCode(oldKey);
  const opened = await openPage(sandbox);
  const { page } = opened;
  try {
    await page.evaluate(() => window.__qvPage.navigate({ name: 'paste', origin: null }));
    await page.locator('#paste-key-input').fill(newKey);
    await page.locator('#paste-key-input').press('Enter');
    await page.getByRole('heading', { level: 1, name: 'Sua chave Quorvane está pronta' }).waitFor();
    await page.getByRole('heading', { level: 3, name: 'Ferramentas com a chave antiga' }).waitFor();
    assert.equal(await storedKey(), newKey);
    assert.equal(await writtenKey(sandbox), oldKey, 'nothing moves before the user asks');
    assert.deepEqual(await page.locator('.rekey__row').allInnerTexts(), ['Claude Code: Configurado com outra chave']);
    assert.deepEqual(await axeFindings(page), []);

    await page.getByRole('button', { name: 'Atualizar 1 ferramenta' }).click();
    await page.getByText('Claude Code: Atualizada').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Atualizar 0 ferramentas' }).isDisabled(), true);
    assert.equal(await writtenKey(sandbox), newKey);
    // The user's values recorded at the first configuration survive the second one.
    const state = await readJson(statePath(sandbox));
    assert.equal(state.claude_cli.previous.ANTHROPIC_AUTH_TOKEN, 'tok-antigo');
    assert.equal((await filesStartingWith(path.dirname(settingsPath(sandbox)), 'settings.json.bak-')).length >= 1, true);
    assert.deepEqual(await axeFindings(page), []);
    for (const key of [oldKey, newKey]) {
      assert.equal((await page.content()).includes(key), false);
      assert.equal(opened.console.some((line) => line.includes(key)) || opened.serve.stderr().includes(key), false);
    }
  } finally {
    await opened.close();
  }
});

test('removal from every tool: a failing tool keeps its row, a retry finishes it, the user settings come back', async () => {
  const key = testKey('remove');
  const sandbox = await profileWithClaudeCode(key);
  const userSettings = JSON.parse(await readFile(USER_SETTINGS, 'utf8'));
  const opened = await openPage(sandbox);
  const { page } = opened;
  try {
    await goToAccount(page);
    await page.getByRole('heading', { level: 2, name: 'Sua chave está ativa' }).waitFor();
    assert.deepEqual(await page.locator('.account__machine li').first().innerText(), 'Claude Code: Configurado com o Quorvane');
    const unblock = await blockBackups(settingsPath(sandbox));
    await page.getByRole('button', { name: 'Remover o Quorvane de tudo' }).click();
    await page.getByRole('dialog', { name: 'Remover o Quorvane de 1 ferramenta?' }).waitFor();
    await page.getByRole('button', { name: 'Remover de todas' }).click();
    await page.getByRole('heading', { level: 2, name: 'Ferramentas sem o Quorvane: 0 de 1' }).waitFor();
    const row = page.locator('.removal__row[data-target="claude_cli"]');
    assert.match(await row.innerText(), /^Claude Code: Não consegui Tentar de novo\n.*settings\.json/);
    assert.equal(await writtenKey(sandbox), key, 'the failed tool is untouched');
    assert.deepEqual(await axeFindings(page), []);

    await unblock();
    await row.getByRole('button', { name: 'Tentar de novo' }).click();
    await page.getByRole('heading', { level: 2, name: 'Ferramentas sem o Quorvane: 1 de 1' }).waitFor();
    assert.equal(await row.innerText(), 'Claude Code: Quorvane removido');
    const restored = await readJson(settingsPath(sandbox));
    assert.deepEqual(restored, userSettings, 'the user settings are back, value for value');
    assert.deepEqual(await toolRecords(sandbox), {});
    assert.equal((await filesStartingWith(path.dirname(settingsPath(sandbox)), 'settings.json.bak-')).length, 2);
    assert.equal(await storedKey(), key, 'removal is not signing out');

    await page.getByRole('button', { name: 'Voltar' }).click();
    await page.getByRole('heading', { level: 2, name: 'Sua chave está ativa' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Remover o Quorvane de tudo' }).count(), 0);
    assert.deepEqual(await page.locator('.account__machine li').first().innerText(), 'Claude Code: Configurado sem o Quorvane');
  } finally {
    await opened.close();
  }
});

test('signing out with removal where the removal fails: the key leaves, the tool stays configured, home says so', async () => {
  const key = testKey('signout');
  const sandbox = await profileWithClaudeCode(key);
  const opened = await openPage(sandbox);
  const { page } = opened;
  try {
    await goToAccount(page);
    await page.getByRole('button', { name: 'Sair desta conta' }).click();
    await page.getByRole('heading', { level: 2, name: 'Sair desta conta?' }).waitFor();
    assert.deepEqual(await axeFindings(page), []);
    const unblock = await blockBackups(settingsPath(sandbox));
    await page.getByRole('button', { name: 'Sair e remover das ferramentas' }).click();
    await page.getByText('Você saiu da conta. 1 ferramenta continua configurada.').waitFor();
    await unblock();
    assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'home');
    assert.equal(await storedKey(), null);
    assert.equal(await writtenKey(sandbox), key, 'the tool whose removal failed keeps its key');
    assert.notDeepEqual(await readJson(statePath(sandbox)), {});
    assert.equal(await page.locator('.keystrip--none').count(), 1);
    assert.deepEqual(await axeFindings(page), []);
    // The notice lasts until the user goes elsewhere.
    await page.evaluate(() => window.__qvPage.navigate({ name: 'account' }));
    await page.evaluate(() => window.__qvPage.ctx.store.goHome());
    assert.equal(await page.getByText('Você saiu da conta. 1 ferramenta continua configurada.').count(), 0);
  } finally {
    await opened.close();
  }
});

/**
 * Claude Code as above and the Claude desktop app, both configured by this application with
 * `key`; the app runs, so a change to its configuration asks for a restart.
 */
async function profileWithBothClaudeTools(key) {
  const sandbox = await profileWithClaudeCode(key);
  const exe = appExe(sandbox);
  await mkdir(path.dirname(exe), { recursive: true });
  await writeFile(exe, '');
  await sandbox.call('configure_target', { id: 'claude_app', apiKey: key });
  await mkdir(path.join(sandbox.state, 'running'), { recursive: true });
  await writeFile(path.join(sandbox.state, 'running', 'Claude'), `${exe}\n`);
  return sandbox;
}

const appExe = (sandbox) => path.join(sandbox.env.LOCALAPPDATA ?? '', 'AnthropicClaude', 'claude.exe');
const appIndexPath = (sandbox) => path.join(sandbox.env.LOCALAPPDATA ?? '', 'Claude-3p', 'configLibrary', '_meta.json');
/** The key in the app's applied entry, or null when none of ours is applied. */
async function appKey(sandbox) {
  const index = await readJson(appIndexPath(sandbox));
  const own = index?.entries?.find((entry) => entry.name === 'Quorvane' && entry.id === index.appliedId);
  if (!own) return null;
  return (await readJson(path.join(path.dirname(appIndexPath(sandbox)), `${own.id}.json`)))?.inferenceGatewayApiKey ?? null;
}
/** The PowerShell scripts that closed the app, and what was started since. */
async function closesAndStarts(sandbox) {
  const calls = (await readFile(path.join(sandbox.state, 'calls.jsonl'), 'utf8').catch(() => ''))
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
  const closes = calls.filter((c) => c.program === 'powershell.exe' && c.argv.at(-1).includes('Stop-Process')).length;
  const started = await readFile(path.join(sandbox.state, 'started.txt'), 'utf8').catch(() => '');
  return { closes, started };
}

test('removal from both Claude tools in every language: the app fails first, its row retried asks to restart it', async () => {
  for (const language of LANGUAGES) {
    const t = textsOf(language);
    const key = testKey(`both${language.slice(0, 2)}`);
    const sandbox = await profileWithBothClaudeTools(key);
    const userSettings = JSON.parse(await readFile(USER_SETTINGS, 'utf8'));
    const opened = await openPage(sandbox, language);
    const { page } = opened;
    try {
      await goToAccount(page);
      await page.getByRole('heading', { level: 2, name: t('account.ok.title') }).waitFor();
      const configured = t('status.configured');
      assert.deepEqual(
        await page.locator('.account__machine li').allInnerTexts(),
        [`Claude Code: ${configured}`, `Claude Desktop: ${configured}`],
        language,
      );
      const unblock = await blockBackups(appIndexPath(sandbox));
      await page.getByRole('button', { name: t('account.removeAll') }).click();
      const confirm = page.getByRole('dialog', { name: t('confirm.removeAll.title', { n: 2 }) });
      assert.equal(
        await confirm.locator('.dialog__body').textContent(),
        t('confirm.removeAll.body', { tools: 'Claude Code, Claude Desktop' }),
        language,
      );
      await confirm.getByRole('button', { name: t('confirm.removeAll.yes') }).click();
      await page.getByRole('heading', { level: 2, name: t('removeAll.summary', { ok: 1, n: 2 }) }).waitFor();

      const cli = page.locator('.removal__row[data-target="claude_cli"]');
      const app = page.locator('.removal__row[data-target="claude_app"]');
      assert.equal(await cli.innerText(), `Claude Code: ${t('removeAll.row.done')}`, language);
      assert.ok((await app.innerText()).startsWith(`Claude Desktop: ${t('removeAll.row.failed')} ${t('removeAll.row.retry')}`), language);
      assert.match(await app.locator('.removal__error').innerText(), /_meta\.json/, language);
      assert.equal(await page.getByRole('dialog').count(), 0, 'no restart question for an app whose removal failed');
      assert.deepEqual(await readJson(settingsPath(sandbox)), userSettings, language);
      assert.equal(await appKey(sandbox), key, 'the failed app is untouched');
      assert.deepEqual(await closesAndStarts(sandbox), { closes: 0, started: '' }, language);
      assert.deepEqual(await axeFindings(page), [], language);
      if (language !== 'pt-BR') assert.deepEqual(portugueseLeftovers(await page.locator('.screen').innerText(), language), [], language);

      await unblock();
      await app.getByRole('button', { name: t('removeAll.row.retry') }).click();
      const restart = page.getByRole('dialog', { name: t('confirm.closeApp.title', { tool: 'Claude Desktop' }) });
      await restart.getByRole('button', { name: t('confirm.closeApp.yes') }).click();
      await page.getByRole('heading', { level: 2, name: t('removeAll.summary', { ok: 2, n: 2 }) }).waitFor();
      assert.equal(await app.innerText(), `Claude Desktop: ${t('removeAll.row.done')}`, language);
      assert.equal(await cli.innerText(), `Claude Code: ${t('removeAll.row.done')}`, 'the other row keeps its state');
      assert.equal(await appKey(sandbox), null, language);
      assert.deepEqual((await readJson(appIndexPath(sandbox)))?.entries, [], language);
      // The restart runs once the question is answered, after the rows have settled.
      await eventually(async () => (await closesAndStarts(sandbox)).started !== '', 'the app restarted');
      assert.deepEqual(await closesAndStarts(sandbox), { closes: 1, started: `exe ${appExe(sandbox)}\n` }, 'the app was restarted once');
      assert.deepEqual(await toolRecords(sandbox), {}, language);
      assert.equal(await storedKey(), key, 'removal is not signing out');

      await page.getByRole('button', { name: t('flow.back') }).click();
      await page.getByRole('heading', { level: 2, name: t('account.ok.title') }).waitFor();
      assert.equal(await page.getByRole('button', { name: t('account.removeAll') }).count(), 0, language);
      assert.deepEqual(
        opened.console.filter((line) => line.includes(key)),
        [],
        language,
      );
    } finally {
      await opened.close();
    }
  }
});

test('signing out with removal from both Claude tools where Claude Code fails: the app asks to restart, home counts one tool kept', async () => {
  const key = testKey('signout2');
  const sandbox = await profileWithBothClaudeTools(key);
  const opened = await openPage(sandbox);
  const { page } = opened;
  try {
    await goToAccount(page);
    await page.getByRole('button', { name: 'Sair desta conta' }).click();
    await page.getByRole('heading', { level: 2, name: 'Sair desta conta?' }).waitFor();
    await page
      .getByText(
        'A chave continua nos arquivos de 2 ferramentas, e elas seguem funcionando enquanto a chave estiver ativa. Para tirar o Quorvane delas também, use Sair e remover das ferramentas.',
      )
      .waitFor();
    assert.deepEqual(await page.locator('.actions button').allTextContents(), ['Cancelar', 'Sair e remover das ferramentas', 'Sair desta conta']);
    const unblock = await blockBackups(settingsPath(sandbox));
    await page.getByRole('button', { name: 'Sair e remover das ferramentas' }).click();
    const restart = page.getByRole('dialog', { name: 'Fechar o Claude Desktop agora?' });
    await restart.waitFor();
    assert.deepEqual(await axeFindings(page), []);
    await restart.getByRole('button', { name: 'Agora não' }).click();
    await page.getByText('Você saiu da conta. 1 ferramenta continua configurada.').waitFor();
    await unblock();
    assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'home');
    assert.equal(await storedKey(), null);
    assert.equal(await writtenKey(sandbox), key, 'Claude Code, whose removal failed, keeps its key');
    assert.equal(await appKey(sandbox), null, 'the app is back to its own configuration');
    assert.deepEqual(await closesAndStarts(sandbox), { closes: 0, started: '' }, 'declined: the app keeps running as it was');
    assert.deepEqual(Object.keys(await toolRecords(sandbox)), ['claude_cli']);
    assert.deepEqual(await axeFindings(page), []);
  } finally {
    await opened.close();
  }
});
