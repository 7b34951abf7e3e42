import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { WJ, accountTexts, axeFindings, calls, cardTexts, launch, openPage, release } from './harness.mjs';

const WAITING = { status: 'Verificando…', action: 'Aguarde', disabled: true, link: null };
const configured = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd', incomplete_reason: null };
const missing = { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const keyOk = { resolve: { status: 'ok', key_masked: 'sk-****abcd' } };
const loaded = {
  key_status: keyOk,
  detect_target: { perTarget: { claude_cli: configured, claude_app: missing } },
  open_target: 'hold',
};

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

describe('start-up', () => {
  test('renders first, then checks the key and detects; nothing is offered before the answers', async () => {
    const { page, context } = await openPage(browser, { script: { key_status: 'hold', detect_target: 'hold' } });
    try {
      await page.waitForFunction(() => window.__qvCalls.length === 3);
      const first = await calls(page);
      assert.deepEqual(first.map((c) => [c.command, c.args.id ?? null]).sort(), [
        ['detect_target', 'claude_app'],
        ['detect_target', 'claude_cli'],
        ['key_status', null],
      ]);
      // Detection starts inside the first render; the key check follows the first paint.
      assert.ok(first.find((c) => c.command === 'key_status').rendered, 'the key is checked after the first render');
      assert.equal(await page.locator('.keystrip').innerText(), '');
      assert.deepEqual(await accountTexts(page), {
        title: 'Chave Quorvane',
        status: 'Conferindo a chave…',
        action: 'Aguarde',
        disabled: true,
        link: 'Gerenciar',
        ink: false,
      });
      assert.deepEqual(await cardTexts(page, 'claude_cli'), WAITING);
      assert.deepEqual(await cardTexts(page, 'claude_app'), WAITING);
      assert.equal(await page.title(), 'Quorvane Setup');
      assert.deepEqual(await page.locator('.grid > .card').evaluateAll((cards) => cards.length), 4);
      assert.deepEqual(await axeFindings(page), []);

      // The detections answer first: the cards still wait for the key.
      await release(page, 'detect_target', { resolve: configured }, 'claude_cli');
      await release(page, 'detect_target', { resolve: missing }, 'claude_app');
      assert.deepEqual(await cardTexts(page, 'claude_cli'), WAITING);

      await release(page, 'key_status', keyOk);
      await page.waitForSelector('.keystrip__value');
      assert.equal(await page.locator('.keystrip').innerText(), `Chave sk-${WJ}****abcd\nConta`);
      assert.deepEqual(await cardTexts(page, 'claude_cli'), {
        status: 'Configurado com o Quorvane',
        action: 'Abrir',
        disabled: false,
        link: 'Gerenciar',
      });
      assert.equal(await page.locator('.card[data-target="claude_cli"] .btn').getAttribute('aria-label'), 'Abrir o Claude Code');
      assert.deepEqual(await cardTexts(page, 'claude_app'), {
        status: 'Não instalado',
        action: 'Instalar e configurar',
        disabled: false,
        link: null,
      });
      assert.equal((await accountTexts(page)).status, 'Chave ativa');
      assert.deepEqual(await axeFindings(page), []);
    } finally {
      await context.close();
    }
  });

  test('commands that fail show their own states and leave one console line each', async () => {
    const { page, context, consoleLines } = await openPage(browser, {
      script: { key_status: 'missing', detect_target: 'missing' },
    });
    try {
      await page.waitForFunction(() => document.querySelectorAll('.card__status--error').length === 2);
      assert.deepEqual(await cardTexts(page, 'claude_cli'), {
        status: 'Não consegui verificar',
        action: 'Tentar de novo',
        disabled: false,
        link: null,
      });
      const account = await accountTexts(page);
      assert.equal(account.status, 'Sem conexão para conferir');
      assert.equal(account.action, 'Tentar de novo');
      assert.equal(await page.locator('.keystrip').innerText(), 'Sem chave Quorvane');
      assert.deepEqual(consoleLines.sort(), [
        'Falha ao conferir a chave guardada: unknown',
        'Falha ao detectar claude_app: unknown',
        'Falha ao detectar claude_cli: unknown',
      ]);
      assert.deepEqual(await axeFindings(page), []);

      // Retry is the visible detection: the card waits again while it runs.
      await page.evaluate(() => {
        window.__qvDouble.invoke = ((inner) => (command, args) => (command === 'detect_target' ? new Promise(() => {}) : inner(command, args)))(
          window.__qvDouble.invoke,
        );
      });
      await page.locator('.card[data-target="claude_cli"] .btn').click();
      assert.deepEqual(await cardTexts(page, 'claude_cli'), WAITING);
      assert.equal((await cardTexts(page, 'claude_app')).status, 'Não consegui verificar');
    } finally {
      await context.close();
    }
  });

  test('a credential store failure keeps the known key and offers to paste it again', async () => {
    const { page, context } = await openPage(browser, { script: { ...loaded, key_status: 'hold' } });
    try {
      await release(page, 'key_status', keyOk);
      await page.waitForSelector('.keystrip__value');
      await page.evaluate(() => {
        window.__qvDouble.invoke = ((inner) => (command, args) =>
          command === 'key_status' ? Promise.reject({ kind: 'keystore', message: 'O cofre não respondeu' }) : inner(command, args))(
          window.__qvDouble.invoke,
        );
      });
      // "Tentar de novo" only exists in failed states; the panel button here is "Abrir painel", so
      // ask for a check the way the window's focus does when the key is due.
      await page.evaluate(async () => {
        const { checkStoredKey } = await import('/assets/model/key-checks.js');
        await checkStoredKey(window.__qvPage.ctx, { silent: false });
      });
      assert.equal(await page.locator('.keystrip__value').innerText(), `sk-${WJ}****abcd`);
      const account = await accountTexts(page);
      assert.equal(account.status, 'Não consegui ler a chave');
      assert.equal(account.link, 'Colar a chave de novo');
    } finally {
      await context.close();
    }
  });
});

describe('account card states', () => {
  const cases = [
    [
      'none',
      { status: 'none', key_masked: null },
      { title: 'Criar conta Quorvane', status: 'Teste grátis', action: 'Criar conta', link: 'Já tenho uma chave', ink: true },
      'Sem chave Quorvane',
    ],
    [
      'trial ended',
      { status: 'trial_ended', key_masked: 'sk-****abcd' },
      { title: 'Teste grátis acabou', status: `Chave sk-${WJ}****abcd sem acesso`, action: 'Assinar', link: 'Já assinei', ink: true },
      `Chave sk-${WJ}****abcd · teste acabou\nConta`,
    ],
    [
      'rejected',
      { status: 'rejected', key_masked: 'sk-****abcd' },
      { title: 'A chave parou de funcionar', status: `Chave sk-${WJ}****abcd recusada`, action: 'Usar outra chave', link: 'Gerenciar', ink: true },
      `Chave sk-${WJ}****abcd · recusada\nConta`,
    ],
    [
      'offline',
      { status: 'offline', key_masked: 'sk-****abcd' },
      { title: 'Chave Quorvane', status: 'Sem conexão para conferir', action: 'Tentar de novo', link: 'Gerenciar', ink: false },
      `Chave sk-${WJ}****abcd · sem conexão\nConta`,
    ],
  ];
  for (const [name, answer, expected, strip] of cases) {
    test(name, async () => {
      const { page, context } = await openPage(browser, { script: { ...loaded, key_status: { resolve: answer } } });
      try {
        await page.waitForFunction((title) => document.querySelector('.card--account .card__title')?.textContent === title, expected.title);
        const { disabled, ...texts } = await accountTexts(page);
        assert.deepEqual(texts, expected);
        assert.equal(disabled, false);
        assert.equal(await page.locator('.keystrip').innerText(), strip);
        assert.deepEqual(await axeFindings(page), [], name);
      } finally {
        await context.close();
      }
    });
  }

  test('without a stored key a configured tool waits for its own key check, then follows it', async () => {
    const { page, context } = await openPage(browser, {
      script: { ...loaded, key_status: { resolve: { status: 'none', key_masked: null } }, probe_disk_key: 'hold' },
    });
    try {
      await page.waitForFunction(() => window.__qvHeld.some((h) => h.command === 'probe_disk_key'));
      assert.deepEqual(await cardTexts(page, 'claude_cli'), WAITING);
      assert.equal((await cardTexts(page, 'claude_app')).status, 'Não instalado, precisa da chave');
      await release(page, 'probe_disk_key', { resolve: { status: 'rejected', key_masked: 'sk-****abcd' } }, 'claude_cli');
      await page.waitForFunction(() => document.querySelector('.card[data-target="claude_cli"] .card__status--error'));
      assert.deepEqual(await cardTexts(page, 'claude_cli'), {
        status: 'Configurado, mas a chave parou',
        action: 'Resolver a chave',
        disabled: false,
        link: 'Gerenciar',
      });
      await page.locator('.card[data-target="claude_cli"] .btn').click();
      assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'account');
    } finally {
      await context.close();
    }
  });
});

describe('navigation and keyboard', () => {
  test('Escape goes home except on home, while busy or with a dialog open; coming home detects silently', async () => {
    const { page, context } = await openPage(browser, { script: loaded });
    try {
      await page.waitForSelector('.keystrip__value');
      await page.getByRole('button', { name: 'Conta' }).click();
      assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'account');
      assert.equal(await page.locator('.linkbtn--back').textContent(), 'Início');
      assert.equal(await page.locator('.linkbtn--back .glyph--back[aria-hidden="true"]').count(), 1);

      await page.evaluate(() => window.__qvPage.ctx.store.set({ busy: true }));
      assert.equal(await page.locator('.linkbtn--back').isDisabled(), true);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'account');
      await page.evaluate(() => window.__qvPage.ctx.store.set({ busy: false }));

      const before = (await calls(page)).filter((c) => c.command === 'detect_target').length;
      const seen = await page.evaluate(() => {
        const statuses = [];
        const store = window.__qvPage.ctx.store;
        const inner = store.onChange;
        store.onChange = () => {
          statuses.push(store.state.detect.claude_cli);
          inner();
        };
        window.__qvSeen = statuses;
      });
      void seen;
      await page.keyboard.press('Escape');
      await page.waitForFunction((n) => window.__qvCalls.filter((c) => c.command === 'detect_target').length === n + 2, before);
      assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'home');
      assert.ok(!(await page.evaluate(() => window.__qvSeen.includes('checking'))), 'silent: never back to checking');

      // Repainting home for a state change does not detect again.
      await page.evaluate(() => window.__qvPage.ctx.store.set({ busy: false }));
      assert.equal((await calls(page)).filter((c) => c.command === 'detect_target').length, before + 2);
    } finally {
      await context.close();
    }
  });

  test('a confirmation dialog is modal: focus moves in, Escape cancels only it, focus returns', async () => {
    const { page, context } = await openPage(browser, { script: loaded });
    try {
      await page.waitForSelector('.keystrip__value');
      await page.getByRole('button', { name: 'Conta' }).click();
      await page.locator('.linkbtn--back').focus();
      await page.evaluate(async () => {
        const { confirmDialog } = await import('/assets/shell/dialog.js');
        window.__qvAnswer = confirmDialog(window.__qvPage, { title: 'Título', body: 'Corpo', confirm: 'Sim', cancel: 'Não' });
      });
      const dialog = page.getByRole('dialog', { name: 'Título' });
      await dialog.waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Não');
      assert.deepEqual(await axeFindings(page), []);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => window.__qvAnswer), false);
      assert.equal(await page.locator('dialog').count(), 0);
      assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'account', 'Escape closed only the dialog');
      assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('linkbtn--back')), true);

      await page.evaluate(async () => {
        const { confirmDialog } = await import('/assets/shell/dialog.js');
        window.__qvAnswer = confirmDialog(window.__qvPage, { title: 'Título', body: 'Corpo', confirm: 'Sim', cancel: 'Não' });
      });
      await page.getByRole('button', { name: 'Sim' }).click();
      assert.equal(await page.evaluate(() => window.__qvAnswer), true);
    } finally {
      await context.close();
    }
  });

  test('the keyboard position survives a re-render of home', async () => {
    const { page, context } = await openPage(browser, { script: { ...loaded, detect_target: 'hold' } });
    try {
      await release(page, 'detect_target', { resolve: configured }, 'claude_cli');
      await page.getByRole('button', { name: 'Abrir o Claude Code' }).focus();
      await release(page, 'detect_target', { resolve: missing }, 'claude_app');
      await page.waitForFunction(() => document.querySelector('.card[data-target="claude_app"] .btn')?.textContent === 'Instalar e configurar');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Abrir o Claude Code');
    } finally {
      await context.close();
    }
  });

  test('a click survives answers that arrive while the button is held down', async () => {
    const { page, context } = await openPage(browser, {
      script: { ...loaded, key_status: { resolve: { status: 'none', key_masked: null } }, detect_target: 'hold' },
    });
    try {
      const link = page.getByRole('button', { name: 'Já tenho uma chave' });
      const box = await link.boundingBox();
      assert.ok(box);
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      // Detection answers between press and release; each answer changes what home shows.
      await release(page, 'detect_target', { resolve: missing }, 'claude_cli');
      await release(page, 'detect_target', { resolve: configured }, 'claude_app');
      await page.mouse.up();
      assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'paste');
      // What arrived during the press is shown once the press ends.
      await page.getByRole('button', { name: 'Voltar' }).click();
      assert.equal((await cardTexts(page, 'claude_app')).action, 'Abrir');
    } finally {
      await context.close();
    }
  });

  test('opening a tool from its card shows opening, then opened', async () => {
    const { page, context } = await openPage(browser, { script: loaded });
    try {
      await page.waitForFunction(() => document.querySelector('.card[data-target="claude_cli"] .btn')?.textContent === 'Abrir');
      await page.getByRole('button', { name: 'Abrir o Claude Code' }).click();
      assert.deepEqual(await cardTexts(page, 'claude_cli'), { status: 'Abrindo…', action: 'Abrir', disabled: true, link: 'Gerenciar' });
      await release(page, 'open_target', { resolve: null }, 'claude_cli');
      await page.waitForFunction(
        () => document.querySelector('.card[data-target="claude_cli"] .card__status--ok')?.textContent === 'Aberto em outra janela',
      );
      assert.equal(await page.evaluate(() => window.__qvPage.state.open.claude_cli), 'opened');
    } finally {
      await context.close();
    }
  });
});

describe('language', () => {
  test('the menu switches the language, stores the choice and keeps it after a reload', async () => {
    const { page, context } = await openPage(browser, { script: loaded });
    try {
      await page.waitForSelector('.keystrip__value');
      await page.getByRole('combobox', { name: 'Idioma' }).selectOption('en');
      assert.equal(await page.locator('h1').innerText(), 'Use Claude with your Quorvane key');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvane-setup.language')), 'en');
      assert.equal((await cardTexts(page, 'claude_cli')).status, 'Set up with Quorvane');
      assert.equal(await page.getByRole('combobox', { name: 'Language' }).inputValue(), 'en');
      await page.reload();
      await page.waitForSelector('.keystrip__value');
      assert.equal(await page.locator('h1').innerText(), 'Use Claude with your Quorvane key');
      assert.deepEqual(await axeFindings(page), []);
    } finally {
      await context.close();
    }
  });

  const stored = [
    ['es-419', 'es', 'Usa Claude con tu clave Quorvane'],
    ['EN-us', 'en', 'Use Claude with your Quorvane key'],
    ['de', 'pt-BR', 'Use o Claude com a sua chave Quorvane'],
  ];
  for (const [value, lang, heading] of stored) {
    test(`a stored ${value} shows ${lang}`, async () => {
      const { page, context } = await openPage(browser, { script: loaded, language: value });
      try {
        assert.equal(await page.locator('h1').innerText(), heading);
        assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
      } finally {
        await context.close();
      }
    });
  }
});
