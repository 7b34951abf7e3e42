// The tool flow from the page down to the machine: the real developer host with a sandbox
// profile, the simulated Windows toolbox, the local gateway and the Secret Service of the
// surrounding private session. Each journey asserts on the screen, on the progress the page
// showed, and on the machine afterwards. Run inside tests/integration/support/in-private-keyring.sh.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { axeFindings } from '../browser/harness.mjs';
import { launchChromium } from '../chromium.mjs';
import {
  LANGUAGES,
  eventually,
  openFlowPage,
  openToolScreen,
  paneTexts,
  portugueseLeftovers,
  powershellScripts,
  textsOf,
  waitPhase,
} from './flow-page.mjs';
import { GatewayReplies, startGateway } from './machine.mjs';
import { progressSamples } from './progress-watch.mjs';

// Assembled at run time so that no literal key sits in the sources.
const KEY = ['sk', 'jrny', 'Zq9x', '7f3a'].join('-');
const MASKED = 'sk-\u2060****7f3a';
const SETTINGS = '.claude/settings.json';
const ORIGINAL_SETTINGS = '{\n  "theme": "dark",\n  "env": {\n    "DISABLE_TELEMETRY": "1"\n  }\n}\n';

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

const openMachine = (options) => openFlowPage({ gateway, browser, key: KEY, ...options });

/** The official install and this application's configuration, done through the native commands. */
async function installedAndConfigured(machine) {
  await machine.call('install_target', { id: 'claude_cli' });
  await machine.call('configure_target', { id: 'claude_cli' });
}

describe('Claude Code', () => {
  test('missing → install with live progress → configured → key tested → done → Abrir, in every language', async () => {
    for (const language of LANGUAGES) {
      const t = textsOf(language, 'claude_cli');
      const m = await openMachine({
        language,
        setup: async (machine) => {
          // The installer runs until the page has shown it under way.
          await machine.scenario('install-script', 'echo "Baixando o Claude Code"; tb_await installed; echo "Pronto"\n');
          await mkdir(path.join(machine.home, '.claude'), { recursive: true });
          await writeFile(path.join(machine.home, SETTINGS), ORIGINAL_SETTINGS);
        },
      });
      const { page, machine } = m;
      try {
        await openToolScreen(page, 'claude_cli', t('action.open'));
        assert.equal((await paneTexts(page)).title, t('flow.notInstalled.title'), language);
        await page.getByRole('button', { name: t('action.installAndConfigure') }).click();
        await waitPhase(page, 'installing');
        assert.equal(await page.locator('.linkbtn--back').isDisabled(), true, language);
        await page.waitForFunction(
          (zero) => document.querySelector('.flow__elapsed')?.textContent !== zero,
          t('flow.installing.elapsed', { minutes: 0, seconds: 0 }),
        );
        await machine.signal('installed');
        await waitPhase(page, 'done');

        const texts = await paneTexts(page);
        const files = await machine.list('.claude');
        const backup = files.find((name) => /^settings\.json\.bak-\d{8}-\d{6}$/.test(name));
        assert.ok(backup, `a backup beside settings.json: ${files}`);
        assert.equal(texts.title, t('flow.done.title'), language);
        assert.deepEqual(
          texts.rail,
          ['check', 'install', 'configure', 'test'].map((step) => `${t(`flow.step.${step}`)}:done`),
          language,
        );
        assert.deepEqual(
          texts.lists,
          [
            t('flow.done.fileWritten', { path: path.join(machine.home, SETTINGS) }),
            t('flow.done.backup', { path: path.join(machine.home, '.claude', backup) }),
          ],
          language,
        );
        assert.equal(texts.outcome, t('flow.done.keyOk'), language);
        // The installer left its folder off the Path: the app put it there, for terminals opened from now on.
        assert.deepEqual(texts.warnings, [t('native.warning.olderTerminals')], language);
        await page.locator('.next summary').click();
        assert.equal(await page.locator('.codeblock__code').innerText(), 'claude');
        assert.deepEqual(await axeFindings(page), [], language);
        if (language !== 'pt-BR') assert.deepEqual(portugueseLeftovers(texts.text, language), [], language);

        // The page showed the installer's progress as the native side sent it, worded in the page's language.
        const samples = await progressSamples(page);
        assert.ok(
          samples.some((s) => s.message === t('native.progress.installing')),
          JSON.stringify(samples),
        );

        // The machine: the official script ran, the settings keep the user's members, the backup is the old file.
        assert.ok(powershellScripts(await machine.toolboxCalls()).some((script) => /irm .*\/install\.ps1/.test(script)));
        assert.ok(existsSync(path.join(machine.home, '.local/bin/claude.exe')));
        assert.equal(await machine.read(path.join('.claude', backup)), ORIGINAL_SETTINGS);
        const settings = JSON.parse(await machine.read(SETTINGS));
        assert.equal(settings.theme, 'dark');
        assert.equal(settings.env.DISABLE_TELEMETRY, '1');
        assert.equal(settings.env.ANTHROPIC_AUTH_TOKEN, KEY);
        assert.equal(settings.env.ANTHROPIC_BASE_URL, gateway.origin);
        assert.equal(settings.env.ANTHROPIC_MODEL, 'Opus 5.5', 'the model names of the downloaded document');
        const probes = (await gateway.requests()).filter((r) => r.path === '/v1/messages');
        assert.ok(probes.length >= 2, 'the stored key and the fresh test reached the gateway');

        await page.getByRole('button', { name: t('action.open'), exact: true }).click();
        await page.waitForFunction(() => document.querySelector('.actions .btn--primary:not([disabled])'));
        await eventually(async () => (await machine.terminals()).length > 0, 'a terminal running claude');
        // The terminal reaches the tool the app found, though its Path comes from the registry.
        assert.deepEqual(
          (await machine.terminals()).map((terminal) => terminal.reaches),
          [path.join(machine.home, '.local/bin/claude.exe')],
          language,
        );
        // In the project folder the app made, never the home folder itself.
        assert.deepEqual(
          (await machine.terminals()).map((terminal) => terminal.cwd),
          [path.join(machine.home, 'Documents', 'Claude')],
          language,
        );
        assert.deepEqual(m.errors, [], language);
      } finally {
        await m.close();
      }
    }
  });

  test('a failed installation names the step, writes nothing and installs on retry', async () => {
    const m = await openMachine({
      setup: (machine) => machine.scenario('install-script', 'echo "Erro: sem espaço em disco" >&2; exit 1\n'),
    });
    const { page, machine } = m;
    try {
      await openToolScreen(page, 'claude_cli');
      await page.getByRole('button', { name: 'Instalar e configurar' }).click();
      await waitPhase(page, 'error');
      const texts = await paneTexts(page);
      assert.equal(texts.title, 'Não consegui instalar o Claude Code');
      assert.deepEqual(texts.buttons, ['Voltar', 'Copiar detalhes', 'Seguir o guia manual', 'Tentar de novo']);
      assert.match(await page.locator('.details__pre').textContent(), /^install_failed\n/);
      assert.deepEqual(texts.rail.slice(0, 2), ['Verificar:done', 'Instalar:current']);
      assert.deepEqual(await axeFindings(page), []);
      assert.equal(existsSync(path.join(machine.home, SETTINGS)), false, 'nothing was configured');

      await machine.clearScenario('install-script');
      await page.getByRole('button', { name: 'Tentar de novo' }).click();
      await waitPhase(page, 'done');
      assert.ok(existsSync(path.join(machine.home, SETTINGS)));
    } finally {
      await m.close();
    }
  });

  // [gateway reply, phase after "Testar de novo", title, banner, account card says]
  const RETESTS = [
    ['reject', 'error', 'A chave foi recusada', 'A chave foi recusada. Ela pode ter expirado ou estar incompleta.', /recusada/i],
    [
      'trialEnded',
      'trial_ended',
      'O teste grátis acabou',
      'A configuração do Claude Code está certa, mas a chave não tem mais acesso. Assine para continuar.',
      /teste/i,
    ],
    ['unreachable', 'untested', 'Claude Code configurado', 'Sem conexão. A configuração continua salva.', null],
  ];
  test('testing the key again: rejected, trial ended and no connection, with the account following', async () => {
    for (const [reply, phase, title, bannerText, account] of RETESTS) {
      const m = await openMachine({ setup: installedAndConfigured });
      const { page } = m;
      try {
        await openToolScreen(page, 'claude_cli');
        await waitPhase(page, 'configured');
        await gateway.answer(GatewayReplies[reply]);
        await page.getByRole('button', { name: 'Testar de novo' }).click();
        await waitPhase(page, phase);
        const texts = await paneTexts(page);
        assert.deepEqual([texts.title, texts.banner], [title, bannerText], reply);
        assert.deepEqual(await axeFindings(page), [], reply);
        if (account) {
          await page.locator('.linkbtn--back').click();
          await page.waitForSelector('.screen--home');
          assert.match(await page.locator('.card--account').innerText(), account, reply);
        }
      } finally {
        await m.close();
      }
    }
  });

  test('remove after its confirmation puts the old settings back and keeps a backup', async () => {
    const m = await openMachine({
      setup: async (machine) => {
        await mkdir(path.join(machine.home, '.claude'), { recursive: true });
        await writeFile(path.join(machine.home, SETTINGS), ORIGINAL_SETTINGS);
        await installedAndConfigured(machine);
      },
    });
    const { page, machine } = m;
    try {
      await openToolScreen(page, 'claude_cli');
      assert.equal((await paneTexts(page)).title, 'Claude Code configurado com o Quorvane');
      assert.match(await page.locator('.flow__key').innerText(), new RegExp(`^Chave: ${MASKED.replaceAll('*', '\\*')}`));
      await page.getByRole('button', { name: 'Remover o Quorvane' }).click();
      await page.getByRole('dialog').getByRole('button', { name: 'Remover' }).click();
      await waitPhase(page, 'removed');
      const texts = await paneTexts(page);
      assert.equal(texts.title, 'O Quorvane saiu do Claude Code');
      assert.deepEqual(texts.rail, ['Backup:done', 'Remover:done', 'Conferir:done']);
      assert.ok(
        texts.lists.some((line) => line.startsWith('Arquivo alterado: ')),
        JSON.stringify(texts.lists),
      );
      assert.equal(JSON.stringify(JSON.parse(await machine.read(SETTINGS))), JSON.stringify(JSON.parse(ORIGINAL_SETTINGS)));
      const backups = (await machine.list('.claude')).filter((name) => name.startsWith('settings.json.bak-'));
      assert.ok(backups.length >= 1);
      assert.deepEqual(await axeFindings(page), []);
    } finally {
      await m.close();
    }
  });

  test('uninstall removes our configuration first, then the tool; an npm install in use asks to close the terminals', async () => {
    const m = await openMachine({ setup: installedAndConfigured });
    const { page, machine } = m;
    try {
      await openToolScreen(page, 'claude_cli');
      await page.getByRole('button', { name: 'Desinstalar o Claude Code' }).click();
      await page.getByRole('dialog').getByRole('button', { name: 'Desinstalar' }).click();
      await waitPhase(page, 'uninstalled');
      const texts = await paneTexts(page);
      assert.equal(texts.title, 'O Claude Code foi desinstalado');
      assert.equal(existsSync(path.join(machine.home, '.local/bin/claude.exe')), false);
      assert.equal(JSON.parse(await machine.read(SETTINGS)).env?.ANTHROPIC_AUTH_TOKEN, undefined, 'removed before uninstalling');
      assert.deepEqual(await axeFindings(page), []);
    } finally {
      await m.close();
    }

    const npm = await openMachine({
      setup: async (machine) => {
        await machine.scenario('npm-uninstall', 'echo "npm ERR! code EBUSY" >&2; echo "npm ERR! resource busy or locked" >&2; exit 1\n');
        await mkdir(path.join(machine.state, 'npm-bin'), { recursive: true });
        await writeFile(path.join(machine.state, 'npm-bin', 'claude.cmd'), '@echo off\n');
      },
    });
    try {
      await openToolScreen(npm.page, 'claude_cli');
      await npm.page.getByRole('button', { name: 'Desinstalar o Claude Code' }).click();
      await npm.page.getByRole('dialog').getByRole('button', { name: 'Desinstalar' }).click();
      await waitPhase(npm.page, 'error');
      const texts = await paneTexts(npm.page);
      assert.equal(texts.title, 'Não consegui desinstalar o Claude Code');
      assert.equal(texts.rail[0], 'Remover o Quorvane:done', 'not configured by us: the rail starts at its second step');
      const calls = await npm.machine.toolboxCalls();
      assert.ok(
        calls.some((c) => c.program === 'npm' && c.argv.includes('uninstall')),
        JSON.stringify(calls),
      );
      assert.equal(texts.banner, 'Feche os terminais com o Claude Code aberto e tente de novo.');
      assert.deepEqual(texts.buttons, ['Voltar', 'Tentar de novo']);
      assert.ok(existsSync(path.join(npm.machine.state, 'npm-bin', 'claude.cmd')), 'the tool stays when npm fails');
    } finally {
      await npm.close();
    }
  });
});
