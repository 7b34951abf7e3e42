// After the configuration: the project folder Claude Code opens in and the first questions it
// asks, the desktop app's restart that waits, Git for Windows, and the support summary.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { axeFindings, calls, emit, launch, openPage, release } from './harness.mjs';

const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd', incomplete_reason: null };
const MISSING = { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const KEY_OK = { resolve: { status: 'ok', key_masked: 'sk-****abcd' } };
const FRESH_FOLDERS = { resolve: { recent: [], opened: false, documents: 'C:\\Users\\ana\\Documents' } };
const GIT_THERE = { resolve: { installed: true, found_by: 'path', program: 'C:\\Program Files\\Git\\cmd\\git.exe', version: null } };
const NO_GIT = { resolve: { installed: false, found_by: null, program: null, version: null } };

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** The configured tool's screen, through its card's manage link. */
async function openConfigured(script, id, { language } = {}) {
  const opened = await openPage(browser, {
    script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: OURS, claude_app: OURS } }, ...script },
    language,
  });
  await opened.page.waitForSelector(`.card[data-target="${id}"] .card__link`);
  await opened.page.locator(`.card[data-target="${id}"] .card__link`).click();
  await opened.page.waitForSelector('.detail[data-phase="configured"]');
  return opened;
}

const text = (page, selector) => page.locator(selector).first().innerText();
const commandsCalled = async (page, name) => (await calls(page)).filter((c) => c.command === name);

describe('Claude Code in a project folder', () => {
  test('the first time: the folder the app makes, the questions to come, the chooser, then the strip folds away', async () => {
    const { page, context, consoleLines } = await openConfigured(
      {
        project_folders: FRESH_FOLDERS,
        detect_git: GIT_THERE,
        choose_project_folder: { resolve: { folder: 'D:\\Projetos\\loja' } },
        open_target: { resolve: null },
      },
      'claude_cli',
    );
    try {
      await page.waitForSelector('.working--folder');
      assert.equal(await text(page, '.working__folder'), 'Abrir cria a pasta Documentos\\Claude e inicia o Claude Code nela.');
      const strip = await text(page, '.working--trust');
      assert.match(strip, /^Na primeira vez, o Claude Code pergunta em inglês/);
      assert.match(strip, /tecle ↓ para marcar “Yes, I trust this folder” e depois Enter/);
      assert.equal(await page.locator('.working--git').count(), 0);
      assert.deepEqual(await axeFindings(page), []);

      await page.getByRole('button', { name: 'Escolher outra pasta…' }).click();
      await page.waitForFunction(() => document.querySelector('.working__folder')?.textContent?.includes('D:\\Projetos\\loja'));
      assert.equal(await text(page, '.working__folder'), 'Abrir inicia o Claude Code em D:\\Projetos\\loja.');
      assert.deepEqual((await commandsCalled(page, 'choose_project_folder'))[0].args, {
        title: 'Escolha a pasta do projeto',
        start: undefined,
      });

      await page.getByRole('button', { name: 'Abrir', exact: true }).click();
      await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === 'open_target'));
      assert.deepEqual((await commandsCalled(page, 'open_target'))[0].args, { id: 'claude_cli', folder: 'D:\\Projetos\\loja' });
      assert.equal((await commandsCalled(page, 'make_project_folder')).length, 0);
      // Opened once: the questions stay at hand, folded.
      await page.waitForSelector('details.working--trust');
      assert.equal(await text(page, 'details.working--trust > summary'), 'O que o Claude Code pergunta na primeira vez');
      assert.deepEqual(await axeFindings(page), []);
      assert.deepEqual(consoleLines, []);
    } finally {
      await context.close();
    }
  });

  test('a folder the chooser refuses says why, and the last folder used stays in use', async () => {
    const { page, context } = await openConfigured(
      {
        project_folders: { resolve: { recent: ['C:\\Users\\ana\\Documents\\Claude'], opened: true, documents: 'C:\\Users\\ana\\Documents' } },
        detect_git: GIT_THERE,
        choose_project_folder: {
          reject: {
            kind: 'open_failed',
            message:
              'Não foi possível abrir a ferramenta: A pasta pessoal (C:\\Users\\ana) não serve como pasta de projeto: escolha ou crie uma pasta dentro dela',
            code: 'native.error.open_failed.detail',
            params: { detail: { code: 'native.detail.folderIsHome', params: { folder: 'C:\\Users\\ana' } } },
          },
        },
      },
      'claude_cli',
      { language: 'en' },
    );
    try {
      await page.waitForSelector('.working--folder');
      assert.equal(await text(page, '.working__folder'), 'Open starts Claude Code in C:\\Users\\ana\\Documents\\Claude.');
      assert.equal(await page.locator('details.working--trust').count(), 1);
      await page.getByRole('button', { name: 'Choose another folder…' }).click();
      await page.waitForSelector('.working--folder .banner');
      assert.equal(
        await text(page, '.working--folder .banner'),
        "Couldn't open the tool: Your personal folder (C:\\Users\\ana) can't be a project folder: choose or create a folder inside it",
      );
      assert.equal(await text(page, '.working__folder'), 'Open starts Claude Code in C:\\Users\\ana\\Documents\\Claude.');
      assert.deepEqual((await commandsCalled(page, 'choose_project_folder'))[0].args.start, 'C:\\Users\\ana\\Documents\\Claude');
    } finally {
      await context.close();
    }
  });
});

describe('the desktop app after a declined restart', () => {
  test('the change waits until the app is reopened: "Abrir" offers the restart instead', async () => {
    const { page, context } = await openConfigured(
      { restart_status: { resolve: { pending: true } }, detect_git: GIT_THERE, restart_target: 'hold' },
      'claude_app',
    );
    try {
      await page.waitForSelector('.working--restart');
      assert.equal(await text(page, '.working--restart .notice__title'), 'Salvo — falta reabrir o Claude Desktop');
      const buttons = await page.locator('.actions button').allInnerTexts();
      assert.ok(buttons.includes('Fechar e reabrir agora') && !buttons.includes('Abrir'), buttons.join(' | '));
      assert.deepEqual(await axeFindings(page), []);
      await page.locator('.actions').getByRole('button', { name: 'Fechar e reabrir agora' }).click();
      await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === 'restart_target'));
      await page.evaluate(() => window.__qvSetRule('restart_status', { resolve: { pending: false } }));
      await release(page, 'restart_target', { resolve: { warnings: [], warning_details: [] } });
      await page.waitForFunction(() => !document.querySelector('.working--restart'));
      assert.ok((await page.locator('.actions button').allInnerTexts()).includes('Abrir'));
      assert.deepEqual((await commandsCalled(page, 'restart_target'))[0].args, { id: 'claude_app' });
    } finally {
      await context.close();
    }
  });
});

describe("the desktop app's card while its change waits", () => {
  test('the home card says the change waits and restarts the app instead of opening it', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: OURS } },
        restart_status: { resolve: { pending: true } },
        restart_target: { resolve: { warnings: [], warning_details: [] } },
      },
    });
    try {
      const card = '.card[data-target="claude_app"]';
      await page.waitForFunction((c) => document.querySelector(`${c} .card__status`)?.textContent === 'Salvo — falta reabrir o Claude Desktop', card);
      assert.equal(await text(page, `${card} .btn`), 'Fechar e reabrir agora');
      assert.deepEqual(await axeFindings(page), []);
      await page.evaluate(() => window.__qvSetRule('restart_status', { resolve: { pending: false } }));
      await page.locator(`${card} .btn`).click();
      await page.waitForFunction((c) => document.querySelector(`${c} .btn`)?.textContent === 'Abrir', card);
      assert.deepEqual((await commandsCalled(page, 'restart_target'))[0].args, { id: 'claude_app' });
      assert.equal((await commandsCalled(page, 'open_target')).length, 0);
    } finally {
      await context.close();
    }
  });
});

describe('Git for Windows', () => {
  test("missing: the Code tab needs it; installing shows the tools' progress, then that it is there", async () => {
    const { page, context } = await openConfigured(
      { restart_status: { resolve: { pending: false } }, detect_git: NO_GIT, install_git: 'hold' },
      'claude_app',
      { language: 'es' },
    );
    try {
      await page.waitForSelector('.working--git');
      assert.equal(
        await text(page, '.working--git .pane__body'),
        'La pestaña Code de Claude Desktop necesita Git for Windows, que no está en este equipo.',
      );
      await page.getByRole('button', { name: 'Instalar Git' }).click();
      await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === 'install_git'));
      assert.equal(await text(page, '.working--git .pane__hint'), 'Instalando Git for Windows…');
      await emit(page, 'setup-progress', {
        target: 'claude_app',
        step: 'installing',
        message: 'Instalando',
        code: 'native.progress.installing',
        params: {},
        elapsed_secs: 5,
      });
      await page.waitForFunction(() => document.querySelector('.working--git .pane__hint')?.textContent === 'Instalando');
      assert.deepEqual(await axeFindings(page), []);
      await release(page, 'install_git', { resolve: { status: 'installed', warnings: [], warning_details: [] } });
      await page.waitForFunction(() => document.querySelector('.working--git')?.textContent === 'Git for Windows instalado.');
      assert.deepEqual((await commandsCalled(page, 'install_git'))[0].args, { id: 'claude_app' });
    } finally {
      await context.close();
    }
  });
});

describe('the support summary', () => {
  test('copied from home and from an error pane; the WhatsApp greeting carries its short form', async () => {
    const summary = { resolve: { text: 'Quorvane Setup 0.0.0 — informações para o suporte\nChave: sk-****abcd\n', brief: 'Chave: sk-****abcd' } };
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } },
        support_summary: summary,
        __open_url: { resolve: null },
      },
    });
    try {
      await page.waitForSelector('.contact');
      await page.evaluate(() => {
        window.__qvCopied = [];
        window.__qvPage.ctx.services.writeClipboard = async (copied) => {
          window.__qvCopied.push(copied);
        };
      });
      await page.getByRole('button', { name: 'Copiar informações para o suporte' }).click();
      await page.waitForFunction(() => document.querySelector('.working__support .btn')?.textContent === 'Copiado: cole na conversa');
      assert.deepEqual(await page.evaluate(() => window.__qvCopied), [summary.resolve.text]);
      assert.deepEqual(await axeFindings(page), []);

      await page.getByRole('button', { name: 'Chamar no WhatsApp' }).click();
      await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === '__open_url'));
      const address = (await commandsCalled(page, '__open_url'))[0].args.address;
      assert.equal(
        decodeURIComponent(new URL(address).searchParams.get('text') ?? ''),
        'Oi! Vim pelo Quorvane Setup e preciso de ajuda.\n\nChave: sk-****abcd',
      );
    } finally {
      await context.close();
    }
  });

  test('an error pane offers it with the failure it shows', async () => {
    const failure = { kind: 'install_failed', message: 'A instalação falhou: winget 1603 (C:\\Temp\\quorvane-install-claude-app.log)' };
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } },
        install_target: { reject: failure },
        support_summary: { resolve: { text: 'resumo', brief: 'curto' } },
      },
    });
    try {
      await page.waitForSelector('.card[data-target="claude_app"] .btn:not([disabled])');
      await page.locator('.card[data-target="claude_app"] .btn').click();
      await page.waitForSelector('.detail[data-phase="missing"]');
      await page.locator('.actions .btn--primary').click();
      await page.waitForSelector('.detail[data-phase="error"]');
      await page.evaluate(() => {
        window.__qvPage.ctx.services.writeClipboard = async () => {};
      });
      await page.getByRole('button', { name: 'Copiar informações para o suporte' }).click();
      await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === 'support_summary'));
      assert.deepEqual((await commandsCalled(page, 'support_summary'))[0].args, { lastFailure: failure.message });
      assert.deepEqual(await axeFindings(page), []);
    } finally {
      await context.close();
    }
  });
});
