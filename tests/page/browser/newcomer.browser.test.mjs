// The page as a newcomer meets it: no dead end without a key or with a refused one, the done
// pane's next step before its technical lines, the configured pane's actions on one row at the
// smallest window, texts that follow a language switch, and leftovers that say what they are.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { goTo, INSTALLED, KEY_OK, launch, MISSING, nextFrames, NO_KEY, opened, openPage, OURS } from './harness.mjs';

const LIBRARY = 'C:\\Users\\ana\\AppData\\Local\\Claude-3p\\configLibrary';
const NEW_ENTRY = `${LIBRARY}\\5f0c2a71-9d4e-4b8a-a1c3-2e7f9b6d4c10.json`;
const OLD_ENTRY = `${LIBRARY}\\d434d70c-1b2a-4c3d-9e8f-0a1b2c3d4e5f.json`;
// A configuration made again: a new entry file, the index, and the entry it replaced, deleted.
const RECONFIGURED = {
  restart_required: false,
  files: [NEW_ENTRY, `${LIBRARY}\\_meta.json`, OLD_ENTRY],
  deleted: [OLD_ENTRY],
  backups: [`${LIBRARY}\\_meta.json.bak-20270104-220000`],
  warnings: [],
};
const CLI_REPORT = { restart_required: false, files: ['C:\\Users\\ana\\.claude\\settings.json'], backups: [], warnings: [] };

/** Per language, the texts the tests look for. */
// prettier-ignore
const WORDS = {
  'pt-BR': { paste: 'Já tenho uma chave', getKey: 'Pegar uma chave', details: 'Detalhes técnicos', next: 'Próximo passo', submit: 'Usar esta chave', panel: 'Abrir painel', other: 'Colar outra chave', configure: 'Configurar' },
  en: { paste: 'I already have a key', getKey: 'Get a key', details: 'Technical details', next: 'Next step', submit: 'Use this key', panel: 'Open dashboard', other: 'Paste another key', configure: 'Set up' },
  es: { paste: 'Ya tengo una clave', getKey: 'Obtener una clave', details: 'Detalles técnicos', next: 'Próximo paso', submit: 'Usar esta clave', panel: 'Abrir panel', other: 'Pegar otra clave', configure: 'Configurar' },
};
const LANGUAGES = /** @type {const} */ (['pt-BR', 'en', 'es']);

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const route = (page) => page.evaluate(() => window.__qvPage.state.route);
const setLanguage = (page, language) => page.evaluate((l) => window.__qvPage.setLanguage(l), language);

describe('without a key', () => {
  test('a tool flow offers the way to paste a key beside the way to get one, in every language', async () => {
    for (const language of LANGUAGES) {
      const words = WORDS[language];
      const { page, context } = await openPage(browser, {
        language,
        script: { key_status: NO_KEY, detect_target: { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } }, __open_url: { resolve: null } },
      });
      try {
        await goTo(page, { name: 'tool', id: 'claude_cli' });
        await page.waitForSelector('.detail[data-phase="ready"]');
        const foot = page.locator('.pane__foot');
        assert.equal(await foot.locator('.btn--primary').innerText(), words.getKey, language);
        await foot.getByRole('button', { name: words.paste }).click();
        assert.deepEqual(await route(page), { name: 'paste', origin: 'claude_cli' }, language);
      } finally {
        await context.close();
      }
    }
  });

  test('a configure that finds no key ends in the error pane with the same two ways', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } },
        configure_target: {
          reject: {
            kind: 'no_key',
            message: 'Nenhuma chave Quorvane salva. Crie a conta ou cole sua chave',
            code: 'native.error.no_key',
            params: {},
          },
        },
      },
    });
    try {
      await goTo(page, { name: 'tool', id: 'claude_cli' });
      await page.getByRole('button', { name: 'Configurar', exact: true }).click();
      await page.waitForSelector('.detail[data-phase="error"]');
      const foot = page.locator('.pane__foot');
      assert.equal(await foot.locator('.btn--primary').innerText(), 'Pegar uma chave');
      await foot.getByRole('button', { name: 'Já tenho uma chave' }).click();
      assert.deepEqual(await route(page), { name: 'paste', origin: 'claude_cli' });
    } finally {
      await context.close();
    }
  });

  test('after the sign-up page opens, the screen says so and offers to paste the key it gives', async () => {
    for (const language of LANGUAGES) {
      const words = WORDS[language];
      const { page, context } = await openPage(browser, {
        language,
        script: { key_status: NO_KEY, detect_target: { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } }, __open_url: { resolve: null } },
      });
      try {
        // From a tool's flow, whose way to paste the key leads back to that tool...
        await goTo(page, { name: 'tool', id: 'claude_cli' });
        await page.waitForSelector('.detail[data-phase="ready"]');
        assert.equal(await page.locator('.signup-notice').count(), 0);
        await page.locator('.pane__foot').getByRole('button', { name: words.getKey }).click();
        await page.waitForSelector('.detail[data-phase="ready"] .signup-notice');
        assert.match(await page.locator('.signup-notice p').innerText(), /Quorvane/, language);
        assert.deepEqual(await opened(page), ['https://127.0.0.1:47801/cadastro.html']);
        await page.locator('.pane__foot').getByRole('button', { name: words.paste }).click();
        assert.deepEqual(await route(page), { name: 'paste', origin: 'claude_cli' }, language);
        // ...and home, while no key is stored.
        await goTo(page, { name: 'home' });
        await page.waitForSelector('.home .signup-notice');
      } finally {
        await context.close();
      }
    }
    const { page, context } = await openPage(browser, {
      language: 'pt-BR',
      script: { key_status: NO_KEY, detect_target: { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } }, __open_url: { resolve: null } },
    });
    try {
      // From the home card.
      await page.waitForFunction(() => !document.querySelector('.card--account .btn:disabled'));
      await page.locator('.card--account .btn--primary').click();
      await page.waitForSelector('.home .signup-notice');
      assert.equal(
        await page.locator('.signup-notice p').innerText(),
        'Abrimos o site do Quorvane no seu navegador. Crie a conta por lá e copie a chave; depois, volte aqui e cole-a.',
      );
    } finally {
      await context.close();
    }
  });
});

describe('a refused key', () => {
  test('the paste screen offers the dashboard and another key, and its texts follow a language switch', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: NO_KEY,
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } },
        probe_candidate_key: { resolve: { status: 'rejected' } },
        __open_url: { resolve: null },
      },
    });
    try {
      await goTo(page, { name: 'paste', origin: null });
      await page.fill('#paste-key-input', 'sk-wrong-1234567890');
      await page.getByRole('button', { name: 'Usar esta chave' }).click();
      await page.waitForSelector('.field__error');
      assert.equal(await page.locator('.field__error').innerText(), 'A chave foi recusada. Confira se copiou a chave inteira e se ela está ativa.');
      for (const language of /** @type {const} */ (['en', 'es'])) {
        await setLanguage(page, language);
        const { panel, other } = WORDS[language];
        await page.getByRole('button', { name: panel }).waitFor();
        const rejected = await page.evaluate((l) => window.__qvPage.t('paste.err.rejected'), language);
        assert.equal(await page.locator('.field__error').innerText(), rejected, language);
        assert.ok(await page.getByRole('button', { name: other }).isVisible(), language);
      }
      await setLanguage(page, 'pt-BR');
      await page.getByRole('button', { name: 'Abrir painel' }).click();
      assert.deepEqual(await opened(page), ['https://127.0.0.1:47801/login.html']);
      await page.getByRole('button', { name: 'Colar outra chave' }).click();
      assert.equal(await page.locator('#paste-key-input').inputValue(), '');
      assert.equal(await page.locator('.field__error').count(), 0, 'a fresh try, without the old refusal');
      // The shape error is worded again too.
      await page.getByRole('button', { name: 'Usar esta chave' }).click();
      await setLanguage(page, 'es');
      await page.waitForFunction(() => document.querySelector('.field__error')?.textContent === 'Pega la clave para continuar.');
    } finally {
      await context.close();
    }
  });

  test("a tool flow's refused-key banner and a removal's first step read in the language shown now", async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } },
        probe_key: { resolve: { verdict: 'rejected' } },
        unconfigure_target: 'hold',
      },
    });
    try {
      await goTo(page, { name: 'tool', id: 'claude_cli' });
      await page.getByRole('button', { name: 'Testar de novo' }).click();
      await page.waitForSelector('.detail[data-phase="error"]');
      await setLanguage(page, 'en');
      await page.waitForFunction(
        () => document.querySelector('.banner')?.textContent === 'The key was rejected. It may have expired or be incomplete.',
      );
      await setLanguage(page, 'pt-BR');
      await goTo(page, { name: 'home' });
      await goTo(page, { name: 'tool', id: 'claude_cli' });
      await page.waitForSelector('.detail[data-phase="configured"]');
      await page.getByRole('button', { name: 'Remover o Quorvane' }).click();
      await page.getByRole('dialog').getByRole('button', { name: 'Remover' }).click();
      await page.waitForFunction(() => document.querySelector('.flow__progress')?.textContent === 'Fazendo backup…');
      await setLanguage(page, 'es');
      await page.waitForFunction(() => document.querySelector('.flow__progress')?.textContent === 'Haciendo copia de seguridad…');
    } finally {
      await context.close();
    }
  });
});

describe('the done pane', () => {
  test('puts the next step first and folds only the files that exist under "Detalhes técnicos"', async () => {
    for (const language of LANGUAGES) {
      const words = WORDS[language];
      const { page, context } = await openPage(browser, {
        language,
        script: {
          key_status: KEY_OK,
          detect_target: { perTarget: { claude_cli: MISSING, claude_app: OURS } },
          configure_target: { resolve: RECONFIGURED },
          probe_key: { resolve: { verdict: 'accepted' } },
        },
      });
      try {
        await page.setViewportSize({ width: 800, height: 520 });
        await goTo(page, { name: 'tool', id: 'claude_app' });
        await page.waitForSelector('.detail[data-phase="configured"]');
        const again = await page.evaluate(() => window.__qvPage.t('flow.reconfigure'));
        await page.getByRole('button', { name: again }).click();
        await page.waitForSelector('.detail[data-phase="done"]');
        await nextFrames(page);
        const order = await page.evaluate(() => {
          const body = document.querySelector('.pane__scroll');
          const next = body.querySelector('.next');
          const technical = body.querySelector('details.flow__technical');
          const fade = 28;
          return {
            nextFirst: Boolean(next && technical && next.compareDocumentPosition(technical) & Node.DOCUMENT_POSITION_FOLLOWING),
            nextInView: next.querySelector('.next__title').getBoundingClientRect().bottom <= body.getBoundingClientRect().bottom - fade,
            folded: technical ? !technical.open : null,
            summary: technical?.querySelector('summary')?.textContent,
            lines: [...(technical?.querySelectorAll('li') ?? [])].map((li) => li.textContent),
            pathsOutside: [...body.querySelectorAll('li')].filter((li) => !technical?.contains(li) && li.textContent.includes('configLibrary'))
              .length,
          };
        });
        assert.equal(order.nextFirst, true, `${language}: the next step comes before the technical lines`);
        assert.equal(order.nextInView, true, `${language}: "${words.next}" is in view at 800 × 520, not under the fade`);
        assert.equal(order.folded, true, language);
        assert.equal(order.summary, words.details, language);
        assert.equal(order.pathsOutside, 0, `${language}: no path outside the technical lines`);
        assert.equal(order.lines.length, 3, `${language}: ${order.lines.join(' | ')}`);
        assert.ok(
          order.lines.every((line) => !line.includes('d434d70c')),
          `${language}: the deleted entry is not listed as written`,
        );
        assert.ok(order.lines[0].includes('5f0c2a71'), language);
      } finally {
        await context.close();
      }
    }
  });

  test('at 800 × 520, the opened terminal steps scroll into view above the action bar', async () => {
    for (const language of LANGUAGES) {
      const { page, context } = await openPage(browser, {
        language,
        script: {
          key_status: KEY_OK,
          detect_target: { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } },
          configure_target: { resolve: CLI_REPORT },
          probe_key: { resolve: { verdict: 'accepted' } },
        },
      });
      try {
        await page.setViewportSize({ width: 800, height: 520 });
        await goTo(page, { name: 'tool', id: 'claude_cli' });
        await page.getByRole('button', { name: WORDS[language].configure, exact: true }).click();
        await page.waitForSelector('.detail[data-phase="done"]');
        await page.locator('.next summary').click();
        await page.waitForFunction(() => {
          const code = document.querySelector('.next .codeblock')?.getBoundingClientRect();
          const foot = document.querySelector('.pane__foot')?.getBoundingClientRect();
          return code && foot && code.bottom <= foot.top;
        });
        const seen = await page.evaluate(() => {
          const body = document.querySelector('.pane__scroll').getBoundingClientRect();
          const code = document.querySelector('.next .codeblock').getBoundingClientRect();
          const copy = document.querySelector('.next .codeblock button').getBoundingClientRect();
          return { code: code.top >= body.top && code.bottom <= body.bottom, copy: copy.bottom <= body.bottom };
        });
        assert.deepEqual(seen, { code: true, copy: true }, language);
      } finally {
        await context.close();
      }
    }
  });
});

describe('the configured pane at 800 × 520', () => {
  test('keeps its actions on one row in every language, the ways to change what is there in the pane', async () => {
    for (const language of LANGUAGES) {
      const { page, context } = await openPage(browser, {
        language,
        script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } } },
      });
      try {
        await page.setViewportSize({ width: 800, height: 520 });
        await goTo(page, { name: 'tool', id: 'claude_cli' });
        await page.waitForSelector('.detail[data-phase="configured"]');
        await nextFrames(page);
        const layout = await page.evaluate(() => {
          const foot = document.querySelector('.pane__foot');
          const controls = [...foot.querySelectorAll('button')];
          const rows = new Set(controls.map((c) => Math.round(c.getBoundingClientRect().top)));
          const manage = [...document.querySelectorAll('.pane__scroll .flow__manage button')].map((b) => b.textContent);
          const body = document.querySelector('.pane__scroll');
          return { rows: rows.size, count: controls.length, manage, bodyHeight: body.clientHeight };
        });
        assert.equal(layout.rows, 1, `${language}: the foot's ${layout.count} buttons on one row`);
        assert.equal(layout.manage.length, 3, `${language}: ${layout.manage.join(', ')}`);
        assert.ok(layout.bodyHeight >= 240, `${language}: room for the content (${layout.bodyHeight} px)`);
      } finally {
        await context.close();
      }
    }
  });
});

describe('uninstalling', () => {
  test('every leftover says what it is and whether to delete it, in every language', async () => {
    const leftovers = ['C:\\Users\\ana\\.claude', 'C:\\Users\\ana\\.claude.json'];
    for (const language of LANGUAGES) {
      const { page, context } = await openPage(browser, {
        language,
        script: {
          key_status: KEY_OK,
          detect_target: { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } },
          uninstall_target: { resolve: { status: 'uninstalled', warnings: [], leftovers } },
        },
      });
      try {
        await goTo(page, { name: 'tool', id: 'claude_cli' });
        await page.waitForSelector('.detail[data-phase="ready"]');
        await page.locator('.pane__foot .linkbtn').click();
        await page.getByRole('dialog').locator('.btn--danger, .btn--primary').last().click();
        await page.waitForSelector('.detail[data-phase="uninstalled"]');
        const hints = await page.locator('.flow__kept .done-list__hint').allInnerTexts();
        const expected = await page.evaluate(() => [window.__qvPage.t('leftover.claudeFolder'), window.__qvPage.t('leftover.claudeJson')]);
        assert.deepEqual(hints, expected, language);
        assert.ok(
          hints.every((hint) => hint.length > 20 && !hint.startsWith('leftover.')),
          language,
        );
      } finally {
        await context.close();
      }
    }
  });

  test("the desktop app's warning says that conversations kept only here may go with it", async () => {
    const { page, context } = await openPage(browser, {
      script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: MISSING, claude_app: INSTALLED } } },
    });
    try {
      await goTo(page, { name: 'tool', id: 'claude_app' });
      await page.waitForSelector('.detail[data-phase="ready"]');
      await page.locator('.pane__foot .linkbtn').click();
      const dialog = page.getByRole('dialog');
      await dialog.waitFor();
      assert.match(
        await dialog.innerText(),
        /Dados que o app guarda neste computador podem ser apagados pelo Windows\. Conversas guardadas só neste computador podem ir junto\./,
      );
    } finally {
      await context.close();
    }
  });
});

describe('signing out', () => {
  test('the confirmation tells about the configured tools in a notice, not a warning banner', async () => {
    const { page, context } = await openPage(browser, {
      script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } } },
    });
    try {
      await goTo(page, { name: 'account' });
      await page.getByRole('button', { name: 'Sair desta conta' }).click();
      await page.getByRole('heading', { name: 'Sair desta conta?' }).waitFor();
      const text = 'A chave continua no arquivo de 1 ferramenta';
      assert.equal(await page.locator('.notice', { hasText: text }).count(), 1);
      assert.equal(await page.locator('.banner', { hasText: text }).count(), 0);
    } finally {
      await context.close();
    }
  });
});
