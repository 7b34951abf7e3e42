// The blocks that help a configured tool work, at the window's smallest size and at its first
// size, in the three languages, with both kinds of scrollbar: the project folder with a long path
// and a refusal, the first questions, the desktop app's waiting restart, Git for Windows missing
// and installing, and the support summary's confirmation on home.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { problemsNow } from './fit-checks.mjs';
import { SCROLLBARS, emit, launch, nextFrames, openPage, setScrollbarWidth, settleAnimations } from './harness.mjs';

const SIZES = [
  [800, 520],
  [960, 600],
];
const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd', incomplete_reason: null };
const LONG_FOLDER = 'C:\\Users\\ana.beatriz.souza.de.oliveira\\OneDrive - Empresa Exemplo Ltda\\Documentos\\Projetos de clientes\\loja-virtual-2027';
const REFUSAL = {
  kind: 'open_failed',
  message: 'Não foi possível abrir a ferramenta: A pasta pessoal (C:\\Users\\ana.beatriz.souza.de.oliveira) não serve como pasta de projeto',
  code: 'native.error.open_failed.detail',
  params: { detail: { code: 'native.detail.folderIsHome', params: { folder: 'C:\\Users\\ana.beatriz.souza.de.oliveira' } } },
};

let browser;
before(async () => {
  browser = await launch({ scrollbars: 'drawn' });
});
after(async () => {
  await browser?.close();
});

async function checkEverywhere(page, label) {
  for (const language of ['pt-BR', 'en', 'es']) {
    await page.selectOption('.topbar select', language);
    for (const [scrollbars, barWidth] of Object.entries(SCROLLBARS)) {
      assert.equal(await setScrollbarWidth(page, barWidth), barWidth);
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        await settleAnimations(page);
        await nextFrames(page);
        assert.deepEqual(await page.evaluate(problemsNow), [], `${label}, ${language}, ${scrollbars} scrollbars, ${width}×${height}`);
      }
    }
  }
  await page.selectOption('.topbar select', 'pt-BR');
}

const toTool = (page, id) => page.evaluate((target) => window.__qvPage.navigate({ name: 'tool', id: target }), id);

test("every state of the blocks after the configuration keeps the pane's actions in view", async () => {
  const { page, context } = await openPage(browser, {
    script: {
      key_status: { resolve: { status: 'ok', key_masked: 'sk-****abcd' } },
      detect_target: { perTarget: { claude_cli: OURS, claude_app: OURS } },
      project_folders: { resolve: { recent: [LONG_FOLDER], opened: false, documents: 'C:\\Users\\ana\\Documents' } },
      detect_git: { resolve: { installed: false, found_by: null, program: null, version: null } },
      choose_project_folder: { reject: REFUSAL },
      restart_status: { resolve: { pending: true } },
      install_git: 'hold',
      support_summary: { resolve: { text: 'resumo', brief: 'curto' } },
    },
  });
  try {
    await page.waitForSelector('.card[data-target="claude_cli"] .card__link');
    await toTool(page, 'claude_cli');
    await page.waitForSelector('.detail[data-phase="configured"] .working--git');
    await page.locator('.working--folder .btn').click();
    await page.waitForSelector('.working--folder .banner');
    await checkEverywhere(page, 'Claude Code: a long folder, a refusal, the first questions, Git missing');

    await page.evaluate(() => window.__qvPage.ctx.store.goHome());
    await page.waitForSelector('.screen--home');
    await toTool(page, 'claude_app');
    await page.waitForSelector('.detail[data-phase="configured"] .working--restart');
    await page.locator('.working--git .btn').click();
    await emit(page, 'setup-progress', { target: 'claude_app', step: 'installing', message: 'Instalando', elapsed_secs: 65 });
    await checkEverywhere(page, 'Claude Desktop: the waiting restart, Git installing');

    await page.evaluate(() => {
      window.__qvPage.ctx.services.writeClipboard = async () => {};
      window.__qvPage.ctx.store.goHome();
    });
    await page.waitForSelector('.screen--home');
    await page.locator('.working__support .btn').click();
    await page.waitForFunction(() => document.querySelector('.working__support .btn')?.textContent !== 'Copiar informações para o suporte');
    await checkEverywhere(page, 'home: the support summary copied');
  } finally {
    await context.close();
  }
});
