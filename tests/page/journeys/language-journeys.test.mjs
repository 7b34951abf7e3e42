// What goes wrong or warns, read in English and in Spanish: the native side's errors and warnings
// reach the screen in the page's language, with the system's own words left as they came, and the
// details the user copies for support keep the native Portuguese message. Run inside
// tests/integration/support/in-private-keyring.sh.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from '../chromium.mjs';
import { openFlowPage, openToolScreen, paneTexts, portugueseLeftovers, textsOf, waitPhase } from './flow-page.mjs';
import { GatewayReplies, startGateway } from './machine.mjs';

// Assembled at run time so that no literal key sits in the sources.
const KEY = ['sk', 'jrny', 'Lng5', '2b8e'].join('-');
const SETTINGS = '.claude/settings.json';
const APP_EXE = 'AppData/Local/AnthropicClaude/claude.exe';
const SCREENSHOTS = process.env.QV_SCREENSHOT_DIR;
// Words a Portuguese sentence cannot do without and neither English nor Spanish uses.
const PORTUGUESE_WORDS = /(?<!\p{L})(não|falhou|arquivo|instalação|configuração|ferramenta|chave|aplicativo|feche|você|foi|baixar)(?!\p{L})/iu;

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

/** Catches what "Copiar detalhes" writes to the clipboard. */
async function catchClipboard(page) {
  await page.evaluate(() => {
    window.__qvCopied = [];
    window.__qvPage.ctx.services.writeClipboard = async (text) => {
      window.__qvCopied.push(text);
    };
  });
}

/** Everything on the screen reads in `language`; returns the pane as the user reads it. */
async function inLanguageOnly(page, language, row) {
  const pane = await paneTexts(page);
  const screen = await page.locator('#app').innerText();
  assert.deepEqual(portugueseLeftovers(screen, language), [], row);
  assert.doesNotMatch(screen, PORTUGUESE_WORDS, row);
  return pane;
}

/** The details copied from the error pane: the Portuguese native message, for support. */
async function copiedMessage(page, language) {
  await catchClipboard(page);
  await page.getByRole('button', { name: textsOf(language)('flow.error.copyDetails'), exact: true }).click();
  await page.waitForFunction(() => window.__qvCopied.length === 1);
  const [details] = await page.evaluate(() => window.__qvCopied);
  return details.split('\n').find((line) => line.startsWith('message: ')) ?? '';
}

async function screenshot(page, name) {
  if (SCREENSHOTS) await page.locator('.detail').screenshot({ path: path.join(SCREENSHOTS, name) });
}

const LANGUAGES = /** @type {const} */ (['en', 'es']);

describe('errors and warnings in English and Spanish', () => {
  test('a failed installation: the sentence in the language, the installer output as it came', async () => {
    for (const language of LANGUAGES) {
      const t = textsOf(language, 'claude_cli');
      const m = await openFlowPage({
        gateway,
        browser,
        key: KEY,
        language,
        setup: (machine) => machine.scenario('install-script', 'echo "ERROR 0x80070070 (disk full)" >&2; exit 1\n'),
      });
      const { page } = m;
      try {
        await openToolScreen(page, 'claude_cli', t('action.open'));
        await page.getByRole('button', { name: t('action.installAndConfigure') }).click();
        await waitPhase(page, 'error');
        const pane = await inLanguageOnly(page, language, language);
        assert.equal(pane.title, t('flow.error.titleInstall'), language);
        const [before] = t('native.error.install_failed.detail').split('{detail}');
        assert.ok(pane.banner?.startsWith(`${before}ERROR 0x80070070 (disk full) (`), `${language}: ${pane.banner}`);
        await screenshot(page, `error-install-${language}.png`);
        assert.match(await copiedMessage(page, language), /^message: A instalação falhou: ERROR 0x80070070 \(disk full\) \(.*quorvane-install-/);
        assert.deepEqual(m.errors, [], language);
      } finally {
        await m.close();
      }
    }
  });

  test('a settings file that is not valid JSON: left alone, the path named in the sentence', async () => {
    for (const language of LANGUAGES) {
      const t = textsOf(language, 'claude_cli');
      const m = await openFlowPage({
        gateway,
        browser,
        key: KEY,
        language,
        setup: (machine) => machine.call('install_target', { id: 'claude_cli' }),
      });
      const { page, machine } = m;
      try {
        // Broken after the home screen settled, so the tool's own screen meets it.
        await mkdir(path.join(machine.home, '.claude'), { recursive: true });
        await writeFile(path.join(machine.home, SETTINGS), '{ "env": ');
        await openToolScreen(page, 'claude_cli', t('action.open'));
        if ((await page.locator('.detail').getAttribute('data-phase')) !== 'error') {
          await page.getByRole('button', { name: t('action.configure'), exact: true }).click();
          await waitPhase(page, 'error');
        }
        const pane = await inLanguageOnly(page, language, language);
        const file = path.join(machine.home, SETTINGS);
        assert.equal(pane.banner, t('native.error.invalid_existing.detail', { detail: file }), language);
        assert.equal(await machine.read(SETTINGS), '{ "env": ', 'the file stays as it was');
        await screenshot(page, `error-settings-${language}.png`);
        assert.equal(
          await copiedMessage(page, language),
          `message: O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o arquivo e tente de novo: ${file}`,
        );
      } finally {
        await m.close();
      }
    }
  });

  test('configuring while the site document cannot be read: done, with the fallback warning in the language', async () => {
    for (const language of LANGUAGES) {
      const t = textsOf(language, 'claude_cli');
      const m = await openFlowPage({
        gateway,
        browser,
        key: KEY,
        language,
        setup: (machine) => machine.call('install_target', { id: 'claude_cli' }),
      });
      const { page } = m;
      try {
        // The site answers the document with a server error from now on.
        await gateway.answer({ method: 'GET', path: '/claude/config.json', times: 0, status: 503 }, GatewayReplies.accept);
        await openToolScreen(page, 'claude_cli', t('action.open'));
        await page.getByRole('button', { name: t('action.configure'), exact: true }).click();
        await waitPhase(page, 'done');
        const pane = await inLanguageOnly(page, language, language);
        const cause = t('native.error.invalid_remote_config.detail', { detail: 'HTTP 503' });
        // Installed a moment ago, so the note for terminals opened before follows.
        assert.deepEqual(pane.warnings, [t('native.warning.builtInConfig', { error: cause }), t('native.warning.olderTerminals')], language);

        // Switching the language words the warning again.
        await page.locator('select').selectOption('pt-BR');
        await page.waitForFunction(() => document.documentElement.lang === 'pt-BR');
        assert.deepEqual(
          (await paneTexts(page)).warnings,
          [
            'Não foi possível baixar a configuração do site; usada a configuração embutida (A configuração baixada está incompleta: HTTP 503)',
            'Terminais abertos antes de agora ainda não encontram o comando claude; abra um novo terminal para usá-lo',
          ],
          language,
        );
        assert.deepEqual(m.errors, [], language);
      } finally {
        await m.close();
        await gateway.answer(GatewayReplies.accept);
      }
    }
  });

  test('a Claude desktop app that cannot be closed: the restart warning in the language, the system text as it came', async () => {
    for (const language of LANGUAGES) {
      const t = textsOf(language, 'claude_app');
      const m = await openFlowPage({
        gateway,
        browser,
        key: KEY,
        language,
        setup: async (machine) => {
          const exe = path.join(machine.home, APP_EXE);
          await mkdir(path.dirname(exe), { recursive: true });
          await writeFile(exe, '');
          await mkdir(path.join(machine.state, 'running'), { recursive: true });
          await writeFile(path.join(machine.state, 'running', 'Claude'), `${exe}\n`);
          await machine.scenario('close', 'echo "Stop-Process : Access is denied" >&2; exit 1\n');
        },
      });
      const { page } = m;
      try {
        await openToolScreen(page, 'claude_app', t('action.open'));
        await page.getByRole('button', { name: t('action.configure'), exact: true }).click();
        await page.getByRole('button', { name: t('confirm.closeApp.yes') }).click();
        await waitPhase(page, 'done');
        const pane = await inLanguageOnly(page, language, language);
        const [before] = t('native.error.install_failed.detail').split('{detail}');
        assert.equal(pane.warnings.length, 1, language);
        assert.ok(pane.warnings[0].startsWith(`${before}Stop-Process : Access is denied (`), `${language}: ${pane.warnings[0]}`);
        await screenshot(page, `warning-app-close-${language}.png`);
        assert.deepEqual(m.errors, [], language);
      } finally {
        await m.close();
      }
    }
  });
});
