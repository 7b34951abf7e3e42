// The Claude desktop app's tool flow from the page down to the simulated Windows machine: winget
// and its absence, the official download page, the restart question, an app in use, an
// uninstallation that needs an administrator. Each journey asserts on the screen, then on the
// machine (the configuration library, its backups, the state file, the programs the toolbox ran).
// Run inside tests/integration/support/in-private-keyring.sh.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, copyFile, mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { axeFindings } from '../browser/harness.mjs';
import { launchChromium } from '../chromium.mjs';
import { eventually, openFlowPage, openToolScreen, paneTexts, portugueseLeftovers, powershellScripts, textsOf, waitPhase } from './flow-page.mjs';
import { startGateway } from './machine.mjs';

// Assembled at run time so that no literal key sits in the sources.
const KEY = ['sk', 'jrny', 'Dsk4', '41c9'].join('-');
const MASKED = 'sk-\u2060****41c9';
const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../../..');
const USER_LIBRARY = path.join(SOURCE_DIR, 'tests/integration/claude_app');
const LIBRARY = 'AppData/Local/Claude-3p/configLibrary';
const APP_EXE = 'AppData/Local/AnthropicClaude/claude.exe';
const WINGET_INSTALL = ['install', '--id', 'Anthropic.Claude', '-e', '--accept-package-agreements', '--accept-source-agreements'];

let gateway;
let browser;
before(async () => {
  gateway = await startGateway();
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await gateway?.stop();
});

const open = (options) => openFlowPage({ gateway, browser, key: KEY, ...options });

/** The user's own configuration library: two entries of theirs, "user-2" applied. */
async function putUserLibrary(machine) {
  const library = path.join(machine.home, LIBRARY);
  await mkdir(library, { recursive: true });
  await copyFile(path.join(USER_LIBRARY, 'user-index.json'), path.join(library, '_meta.json'));
  for (const id of ['user-1', 'user-2']) await copyFile(path.join(USER_LIBRARY, 'user-entry.json'), path.join(library, `${id}.json`));
}

/**
 * What the test-only stand-in for the desktop app says of the library on disk: "accepted ID" or
 * "refused: REASON" (tests/fixtures/toolbox/README.md, "The desktop app stand-in").
 */
async function desktopAppVerdict(machine) {
  const check = path.join(SOURCE_DIR, 'tests/fixtures/toolbox/claude-desktop-check');
  const { stdout } = await promisify(execFile)(check, [path.join(machine.home, 'AppData/Local')]).catch((failure) => failure);
  return String(stdout).trim();
}

/** The app as winget installs it, without running winget. */
async function putApp(machine) {
  await mkdir(path.dirname(path.join(machine.home, APP_EXE)), { recursive: true });
  await writeFile(path.join(machine.home, APP_EXE), '');
}

/** The app running from its installed executable (the toolbox's process table). */
async function startApp(machine) {
  await mkdir(path.join(machine.state, 'running'), { recursive: true });
  await writeFile(path.join(machine.state, 'running', 'Claude'), `${path.join(machine.home, APP_EXE)}\n`);
}

/** The address opener stand-in fails (no browser can be started) or records again. */
async function breakOpener(machine) {
  const opener = path.join(machine.bin, 'xdg-open');
  const recorder = await readFile(opener, 'utf8');
  await writeFile(opener, '#!/bin/sh\necho "no method available for opening" >&2\nexit 4\n');
  return () => writeFile(opener, recorder).then(() => chmod(opener, 0o755));
}

const wingetCalls = async (machine) => (await machine.toolboxCalls()).filter((c) => c.program === 'winget').map((c) => c.argv);
const index = async (machine) => JSON.parse(await machine.read(path.join(LIBRARY, '_meta.json')));
const started = (machine) => readFile(path.join(machine.state, 'started.txt'), 'utf8').catch(() => '');
/** The app's instances, whatever case the toolbox recorded its process name in. */
async function running(machine) {
  const folder = path.join(machine.state, 'running');
  const names = (await readdir(folder).catch(() => [])).filter((name) => name.toLowerCase() === 'claude');
  return (await Promise.all(names.map((name) => readFile(path.join(folder, name), 'utf8')))).join('');
}
const stateFile = async (machine) => JSON.parse(await readFile(path.join(machine.env.LOCALAPPDATA, 'Quorvane Setup', 'state.json'), 'utf8'));

describe('Claude desktop app', () => {
  // The app starts once winget has installed it, so its new configuration asks for a restart.
  const INSTALLS = [
    { language: 'pt-BR', restart: true },
    { language: 'en', restart: false },
    { language: 'es', restart: true },
  ];
  test('missing → winget install → restart question → key tested → done, then the configured pane opens the app', async () => {
    for (const { language, restart } of INSTALLS) {
      const t = textsOf(language, 'claude_app');
      const m = await open({
        language,
        setup: async (machine) => {
          await putUserLibrary(machine);
          await machine.scenario(
            'winget-install',
            `mkdir -p "$TB_STATE/running"; echo "$TB_LOCALAPPDATA/AnthropicClaude/claude.exe" >>"$TB_STATE/running/Claude"\n`,
          );
        },
      });
      const { page, machine } = m;
      const row = `${language}, restart ${restart}`;
      try {
        await openToolScreen(page, 'claude_app', t('action.open'));
        const missing = await paneTexts(page);
        assert.equal(missing.title, t('flow.notInstalled.title'), row);
        assert.deepEqual(
          missing.rail,
          [`${t('flow.step.check')}:done`, `${t('flow.step.install')}:current`, `${t('flow.step.configure')}:todo`, `${t('flow.step.test')}:todo`],
          row,
        );
        await page.getByRole('button', { name: t('action.installAndConfigure') }).click();

        const question = page.getByRole('dialog', { name: t('confirm.closeApp.title') });
        await question.waitFor();
        assert.equal(await question.locator('.dialog__body').textContent(), t('confirm.closeApp.body'), row);
        assert.deepEqual(await axeFindings(page), [], row);
        if (language !== 'pt-BR') assert.deepEqual(portugueseLeftovers(await question.innerText(), language), [], row);
        await question.getByRole('button', { name: t(restart ? 'confirm.closeApp.yes' : 'confirm.closeApp.no') }).click();
        await waitPhase(page, 'done');

        const done = await paneTexts(page);
        const own = (await index(machine)).entries.find((entry) => entry.name === 'Quorvane');
        assert.ok(own, row);
        assert.equal(await desktopAppVerdict(machine), `accepted ${own.id}`, row);
        const library = path.join(machine.home, LIBRARY);
        const backup = (await machine.list(LIBRARY)).find((name) => /^_meta\.json\.bak-\d{8}-\d{6}$/.test(name));
        assert.ok(backup, row);
        assert.equal(done.title, t('flow.done.title'), row);
        assert.deepEqual(
          done.rail.map((step) => step.split(':')[1]),
          ['done', 'done', 'done', 'done'],
          row,
        );
        assert.deepEqual(
          done.lists,
          [
            t('flow.done.fileWritten', { path: path.join(library, `${own.id}.json`) }),
            t('flow.done.fileWritten', { path: path.join(library, '_meta.json') }),
            t('flow.done.backup', { path: path.join(library, backup) }),
          ],
          row,
        );
        assert.equal(done.outcome, t('flow.done.keyOk'), row);
        assert.deepEqual(done.warnings, restart ? [] : [t('flow.done.restartDeclined')], row);
        assert.equal(await page.getByRole('heading', { level: 3, name: t('flow.done.warnings') }).count(), restart ? 0 : 1, row);
        assert.equal(await page.locator('.next summary').textContent(), t('flow.next.trouble'), row);
        // Declined, the change waits for the app's restart: the pane says so, and its main button
        // restarts the app instead of bringing the old configuration to the front.
        const main = restart ? t('action.open') : t('working.restart.action');
        assert.deepEqual(done.buttons, [t('flow.done.home'), t('flow.done.retest'), main], row);
        assert.equal(await page.locator('.working--restart').count(), restart ? 0 : 1, row);
        if (!restart) assert.equal(await page.locator('.working--restart .notice__title').textContent(), t('working.restart.waiting'), row);
        assert.deepEqual(await axeFindings(page), [], row);
        if (language !== 'pt-BR') assert.deepEqual(portugueseLeftovers(done.text, language), [], row);

        // The machine: winget installed the app; the user's entries stay, ours is applied with the
        // key; the index before it is the backup; the entry the user had applied is remembered.
        assert.deepEqual(await wingetCalls(machine), [['--version'], WINGET_INSTALL], row);
        const after = await index(machine);
        assert.equal(after.appliedId, own.id, row);
        assert.deepEqual(
          after.entries.map((entry) => entry.id),
          ['user-1', 'user-2', own.id],
          row,
        );
        assert.equal(after.version, 2, 'members the product does not own are kept');
        const entry = JSON.parse(await machine.read(path.join(LIBRARY, `${own.id}.json`)));
        assert.equal(entry.inferenceGatewayApiKey, KEY, row);
        assert.equal(entry.inferenceGatewayBaseUrl, gateway.origin, row);
        assert.equal(await machine.read(path.join(LIBRARY, backup)), await readFile(path.join(USER_LIBRARY, 'user-index.json'), 'utf8'), row);
        assert.deepEqual(
          await stateFile(machine),
          { claude_app: { previous_applied_id: 'user-2' }, ...(restart ? {} : { restart_pending: ['claude_app'] }) },
          row,
        );
        const exe = path.join(machine.home, APP_EXE);
        const closes = powershellScripts(await machine.toolboxCalls()).filter((script) => script.includes('Stop-Process'));
        if (restart) {
          assert.equal(closes.length, 1, row);
          assert.match(closes[0], /Start-Process/, 'closed and started in one script');
          assert.equal(await started(machine), `exe ${exe}\n`, row);
          assert.equal(await running(machine), `${exe}\n`, 'one instance, the restarted one');
        } else {
          assert.deepEqual(closes, [], row);
          assert.equal(await started(machine), '', row);
          assert.equal(await running(machine), `${exe}\n`, 'the app the user runs is left alone');
        }

        // Home, then the app's screen again: the configured pane with the key now in the app.
        await page.getByRole('button', { name: t('flow.done.home') }).click();
        await page.waitForSelector('.screen--home');
        await page.waitForFunction((label) => document.querySelector('.card[data-target="claude_app"] .btn')?.textContent === label, main);
        await openToolScreen(page, 'claude_app', main);
        await waitPhase(page, 'configured');
        const configured = await paneTexts(page);
        assert.equal(configured.title, t('flow.configuredAlready.title'), row);
        assert.equal(await page.locator('.flow__key').textContent(), t('flow.configured.key', { masked: 'sk-****41c9' }), row);
        assert.ok((await page.locator('.flow__key').textContent()).includes(MASKED), row);
        assert.deepEqual(await axeFindings(page), [], row);
        await page.getByRole('button', { name: main, exact: true }).click();
        await eventually(async () => (await started(machine)).trim().split('\n').filter(Boolean).length === (restart ? 2 : 1), 'the app started');
        // Restarted from here, nothing waits any more.
        if (!restart) await page.waitForFunction(() => !document.querySelector('.working--restart'));
        assert.deepEqual(await stateFile(machine), { claude_app: { previous_applied_id: 'user-2' } }, row);
        assert.match(await started(machine), new RegExp(`exe ${exe}\\n$`), row);
        assert.equal((await page.content()).includes(KEY), false, 'the key never reaches the page');
        assert.deepEqual(m.errors, [], row);
      } finally {
        await m.close();
      }
    }
  });

  // No winget, or winget failing: the official page instead. The first attempt finds no browser
  // to open it with, which is an installation failure of its own.
  const PAGE_INSTEAD = [
    { why: 'no winget', scenario: ['winget-version', 'exit 1\n'], winget: [['--version']] },
    {
      why: 'winget fails',
      scenario: ['winget-install', 'echo "Installer failed with exit code: 1603"; exit 1\n'],
      winget: [['--version'], WINGET_INSTALL],
    },
  ];
  test('the official page instead of winget: the opener failing first, then the manual step and "Verificar de novo"', async () => {
    const t = textsOf('pt-BR', 'claude_app');
    for (const { why, scenario, winget } of PAGE_INSTEAD) {
      const m = await open({ setup: (machine) => machine.scenario(...scenario) });
      const { page, machine } = m;
      try {
        const repairOpener = await breakOpener(machine);
        await openToolScreen(page, 'claude_app');
        await page.getByRole('button', { name: 'Instalar e configurar' }).click();
        await waitPhase(page, 'error');
        const failed = await paneTexts(page);
        assert.equal(failed.title, 'Não consegui instalar o Claude Desktop', why);
        assert.deepEqual(failed.rail, ['Verificar:done', 'Instalar:current', 'Configurar:todo', 'Testar a chave:todo'], why);
        assert.deepEqual(failed.buttons, ['Voltar', 'Copiar detalhes', 'Seguir o guia manual', 'Tentar de novo'], why);
        assert.match(await page.locator('.details__pre').textContent(), /^install_failed\n.*xdg-open/s, why);
        assert.deepEqual(await axeFindings(page), [], why);

        await repairOpener();
        await page.getByRole('button', { name: 'Tentar de novo' }).click();
        await page.getByRole('heading', { level: 2, name: t('flow.openedPage.title') }).waitFor();
        const opened = await paneTexts(page);
        assert.equal(await page.locator('.detail').getAttribute('data-phase'), 'missing', why);
        assert.deepEqual(opened.buttons, ['Voltar', 'Verificar de novo'], why);
        assert.ok(opened.text.includes(t('flow.openedPage.body')), why);
        assert.deepEqual(await axeFindings(page), [], why);
        const pages = await machine.openedAddresses();
        assert.equal(pages.length, 1, `${why}: ${pages}`);
        assert.match(pages[0], /^https:\/\/.*\/download$/, why);
        assert.deepEqual(await wingetCalls(machine), [...winget, ...winget], why);
        assert.equal(existsSync(path.join(machine.home, LIBRARY)), false, `${why}: nothing configured`);

        // The user installs from the page, comes back and checks again.
        await putApp(machine);
        await page.getByRole('button', { name: 'Verificar de novo' }).click();
        await waitPhase(page, 'ready');
        const ready = await paneTexts(page);
        assert.equal(ready.title, 'Claude Desktop encontrado', why);
        assert.deepEqual(ready.rail, ['Verificar:done', 'Instalar:skipped', 'Configurar:current', 'Testar a chave:todo'], why);
        await page.getByRole('button', { name: 'Configurar', exact: true }).click();
        await waitPhase(page, 'done');
        assert.equal((await index(machine)).entries.length, 1, why);
        assert.deepEqual((await paneTexts(page)).warnings, [], `${why}: the app was not running, so no restart`);
        assert.deepEqual(m.errors, [], why);
      } finally {
        await m.close();
      }
    }
  });

  test('the app in use: the uninstallation stops after our removal, "Fechar e desinstalar" closes it and finishes', async () => {
    const m = await open({
      setup: async (machine) => {
        await machine.call('install_target', { id: 'claude_app' });
        await putUserLibrary(machine);
        await machine.call('configure_target', { id: 'claude_app' });
        await startApp(machine);
        // winget refuses while the app runs, as Windows keeps its files locked.
        await machine.scenario(
          'winget-uninstall',
          'if [[ -s "$TB_STATE/running/Claude" ]]; then echo "The file is being used by another process."; exit 1; fi\n',
        );
      },
    });
    const { page, machine } = m;
    try {
      await openToolScreen(page, 'claude_app');
      await waitPhase(page, 'configured');
      await page.getByRole('button', { name: 'Desinstalar o Claude Desktop' }).click();
      const confirm = page.getByRole('dialog', { name: 'Desinstalar o Claude Desktop?' });
      assert.match(
        await confirm.locator('.dialog__body').textContent(),
        / Dados que o app guarda neste computador podem ser apagados pelo Windows\. Conversas guardadas só neste computador podem ir junto\.$/,
      );
      await confirm.getByRole('button', { name: 'Desinstalar' }).click();
      await waitPhase(page, 'error');

      const library = path.join(machine.home, LIBRARY);
      const inUse = await paneTexts(page);
      assert.equal(inUse.title, 'Não consegui desinstalar o Claude Desktop');
      assert.equal(inUse.banner, 'Feche o Claude Desktop e tente de novo.');
      assert.deepEqual(inUse.rail, ['Remover o Quorvane:done', 'Desinstalar:current', 'Conferir:todo']);
      assert.deepEqual(inUse.lists, [`Ficou no computador: ${library}`]);
      assert.deepEqual(inUse.buttons, ['Voltar', 'Fechar e desinstalar']);
      assert.equal(await page.getByRole('dialog').count(), 0, 'no restart question on the way to an uninstallation');
      assert.deepEqual(await axeFindings(page), []);
      // Our configuration left before the uninstallation was tried; the user's entry is back.
      assert.equal((await index(machine)).appliedId, 'user-2');
      assert.ok(existsSync(path.join(machine.home, APP_EXE)));

      await page.getByRole('button', { name: 'Fechar e desinstalar' }).click();
      const close = page.getByRole('dialog', { name: 'Fechar o Claude Desktop e desinstalar?' });
      assert.equal(
        await close.locator('.dialog__body').textContent(),
        'Conversas em andamento no app podem ser interrompidas. Ele não abre de novo.',
      );
      assert.deepEqual(await close.locator('button').allTextContents(), ['Agora não', 'Fechar e desinstalar']);
      await close.getByRole('button', { name: 'Fechar e desinstalar' }).click();
      await waitPhase(page, 'uninstalled');
      const gone = await paneTexts(page);
      assert.equal(gone.title, 'O Claude Desktop foi desinstalado');
      assert.deepEqual(gone.rail, ['Remover o Quorvane:done', 'Desinstalar:done', 'Conferir:done']);
      assert.deepEqual(gone.lists, [`Ficou no computador: ${library}`]);
      assert.deepEqual(await axeFindings(page), []);

      // The machine: closed (without starting again), then removed by winget.
      const calls = await machine.toolboxCalls();
      const order = calls
        .filter((c) =>
          c.program === 'winget' ? c.argv[0] === 'uninstall' : c.program === 'powershell.exe' && c.argv.at(-1).includes('Stop-Process'),
        )
        .map((c) => (c.program === 'winget' ? 'uninstall' : 'close'));
      assert.deepEqual(order, ['uninstall', 'close', 'uninstall']);
      assert.equal(
        powershellScripts(calls).some((script) => script.includes('Start-Process')),
        false,
      );
      assert.equal(await running(machine), '');
      assert.equal(existsSync(path.join(machine.home, APP_EXE)), false);
      assert.deepEqual(m.errors, []);
    } finally {
      await m.close();
    }
  });

  test('an uninstallation that needs an administrator opens the Windows settings; after it "Tentar de novo" finds the app gone', async () => {
    const m = await open({
      setup: async (machine) => {
        // The Store package, not configured by this application.
        await mkdir(path.join(machine.state, 'appx'), { recursive: true });
        await writeFile(path.join(machine.state, 'appx', 'Claude'), '');
        await machine.scenario(
          'appx-remove',
          'echo "Remove-AppxPackage : Deployment failed with HRESULT: 0x80073CFA. Access is denied." >&2; exit 1\n',
        );
      },
    });
    const { page, machine } = m;
    try {
      await openToolScreen(page, 'claude_app');
      await waitPhase(page, 'ready');
      await page.getByRole('button', { name: 'Desinstalar o Claude Desktop' }).click();
      await page.getByRole('dialog').getByRole('button', { name: 'Desinstalar' }).click();
      await waitPhase(page, 'error');
      const refused = await paneTexts(page);
      assert.equal(refused.title, 'Não consegui desinstalar o Claude Desktop');
      assert.equal(refused.banner, 'O Windows pediu permissão de administrador para desinstalar.');
      assert.deepEqual(
        refused.rail,
        ['Remover o Quorvane:done', 'Desinstalar:current', 'Conferir:todo'],
        'not ours: the rail starts at its second step',
      );
      assert.deepEqual(refused.buttons, ['Voltar', 'Desinstalar pelo Windows', 'Tentar de novo']);
      assert.equal(await page.locator('.actions .btn--primary').textContent(), 'Desinstalar pelo Windows');
      assert.match(await page.locator('.details__pre').textContent(), /^needs_admin\n/);
      assert.deepEqual(await axeFindings(page), []);
      assert.ok(existsSync(path.join(machine.state, 'appx', 'Claude')), 'the package stays');
      assert.equal(
        powershellScripts(await machine.toolboxCalls()).some((s) => s.includes('Stop-Process')),
        false,
      );

      await page.getByRole('button', { name: 'Desinstalar pelo Windows' }).click();
      await eventually(async () => (await machine.openedAddresses()).length > 0, 'the settings page');
      assert.deepEqual(await machine.openedAddresses(), ['ms-settings:appsfeatures']);

      // The user removes the app in the Windows settings, then retries here.
      await rm(path.join(machine.state, 'appx', 'Claude'));
      await page.getByRole('button', { name: 'Tentar de novo' }).click();
      await waitPhase(page, 'uninstalled');
      const absent = await paneTexts(page);
      assert.equal(absent.title, 'O Claude Desktop já não estava instalado.');
      assert.deepEqual(absent.buttons, ['Voltar ao início']);
      const removals = powershellScripts(await machine.toolboxCalls()).filter((s) => s.includes('Remove-AppxPackage'));
      assert.equal(removals.length, 1, 'nothing is removed twice');
      assert.deepEqual(m.errors, []);
    } finally {
      await m.close();
    }
  });
});
