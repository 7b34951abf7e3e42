// The smaller faults a newcomer met on the way: a blank frame, a bar that moved while nothing
// ran, presses without an answer, buttons that left for the browser without saying so, a card
// without the way for a user who has a key, a sign-out whose safer choice looked as alarming,
// and a support greeting in the wrong language.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { calls, goTo, INSTALLED, KEY_OK, launch, MISSING, NO_KEY, opened, openPage, OURS, release, setRule } from './harness.mjs';

const REPORT = { restart_required: false, files: ['C:\\Users\\ana\\.claude\\settings.json'], backups: [], warnings: [] };

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

describe('accepting a key', () => {
  test('every frame from the press to the new screen shows the top bar and a pane', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: NO_KEY,
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } },
        probe_candidate_key: 'hold',
        store_api_key: { resolve: 'sk-****abcd' },
      },
    });
    try {
      await goTo(page, { name: 'paste', origin: null });
      await page.fill('#paste-key-input', 'sk-test-1234567890abcd');
      // Each frame: how visible the top bar and the pane are (their own and their ancestors' opacity).
      await page.evaluate(() => {
        const seen = (el) => {
          let value = 1;
          for (let at = el; at; at = at.parentElement) value *= Number(getComputedStyle(at).opacity);
          return value;
        };
        window.__frames = [];
        const frame = () => {
          const pane = document.querySelector('.detail__pane');
          window.__frames.push({
            bar: seen(document.querySelector('.topbar')),
            pane: pane ? seen(pane) : 0,
            text: pane?.querySelector('.banner')?.textContent ?? pane?.querySelector('h1')?.textContent ?? '',
          });
          if (!document.querySelector('.keyplate') || window.__frames.length < 40) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
      await page.getByRole('button', { name: 'Usar esta chave' }).click();
      await page.waitForFunction(() => window.__frames.some((f) => f.text === 'Testando a chave…'));
      await release(page, 'probe_candidate_key', { resolve: { status: 'ok' } });
      await page.waitForSelector('.keyplate');
      await page.waitForFunction(() => window.__frames.length >= 40);
      const frames = await page.evaluate(() => window.__frames);
      assert.deepEqual(
        frames.filter((f) => f.bar < 1 || f.pane < 0.5),
        [],
        'no frame without the top bar or the pane',
      );
      assert.ok(frames.some((f) => f.text === 'Sua chave Quorvane está pronta'));
    } finally {
      await context.close();
    }
  });
});

describe('the restart question', () => {
  test('while it waits for the answer, nothing moves behind it and the pane says it waits', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: INSTALLED } },
        configure_target: { resolve: { ...REPORT, restart_required: true } },
        probe_key: { resolve: { verdict: 'accepted' } },
      },
    });
    try {
      await goTo(page, { name: 'tool', id: 'claude_app' });
      await page.getByRole('button', { name: 'Configurar', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'Fechar o Claude Desktop agora?' });
      await dialog.waitFor();
      const behind = () =>
        page.evaluate(() => ({
          bar: getComputedStyle(document.querySelector('.detail__pane .progress__bar')).display,
          text: document.querySelector('.detail__pane .progress__asking').checkVisibility() ? 'waiting' : 'hidden',
        }));
      assert.deepEqual(await behind(), { bar: 'none', text: 'waiting' });
      assert.equal(await page.locator('.detail__pane .progress__asking').innerText(), 'Esperando a sua resposta…');
      await dialog.getByRole('button', { name: 'Agora não' }).click();
      await page.waitForSelector('.detail[data-phase="done"]');
      assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-asking')), false);
    } finally {
      await context.close();
    }
  });
});

describe('the done pane', () => {
  test('"Abrir" and "Testar de novo" answer in the pane, and an open disclosure stays open', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } },
        configure_target: { resolve: REPORT },
        probe_key: { resolve: { verdict: 'accepted' } },
        open_target: 'hold',
      },
    });
    try {
      await goTo(page, { name: 'tool', id: 'claude_cli' });
      await page.getByRole('button', { name: 'Configurar', exact: true }).click();
      await page.waitForSelector('.detail[data-phase="done"]');
      assert.equal(await page.locator('.flow__feedback').count(), 0);
      await page.locator('.next summary').click();
      await page.getByRole('button', { name: 'Abrir', exact: true }).click();
      await page.waitForSelector('.flow__feedback');
      assert.equal(await page.locator('.flow__feedback').innerText(), 'Abrindo…');
      await release(page, 'open_target', { resolve: null });
      await page.waitForFunction(() => document.querySelector('.flow__feedback')?.textContent === 'Aberto em outra janela');
      assert.equal(await page.locator('.next details').getAttribute('open'), '', 'the disclosure stays open');
      // As long as the home card says so, then the pane goes back to how it was.
      await page.waitForSelector('.flow__feedback', { state: 'detached' });

      await page.getByRole('button', { name: 'Testar de novo' }).click();
      await page.waitForSelector('.flow__feedback');
      assert.match(await page.locator('.flow__feedback').innerText(), /^Testada às \d\d:\d\d$/);
    } finally {
      await context.close();
    }
  });
});

describe('buttons that leave for the browser', () => {
  test('carry the external-link glyph on every screen, and a keyless card offers "Já tenho uma chave"', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: NO_KEY,
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: INSTALLED } },
        open_setup_page: { resolve: null },
        __open_url: { resolve: null },
      },
    });
    const external = (locator) => locator.locator('.glyph--external').count();
    try {
      await page.waitForFunction(() => document.querySelector('.card[data-target="claude_cli"] .btn')?.textContent === 'Pegar uma chave');
      assert.equal(await external(page.locator('.topbar').getByRole('button', { name: 'Ajuda' })), 1);
      for (const id of ['claude_cli', 'claude_app']) {
        assert.equal(await external(page.locator(`.card[data-target="${id}"] .btn--primary`)), 1, id);
      }
      const card = page.locator('.card[data-target="claude_cli"]');
      assert.equal(await card.locator('.card__link').innerText(), 'Já tenho uma chave');
      await goTo(page, { name: 'tool', id: 'claude_app' });
      await page.waitForSelector('.detail[data-phase="ready"]');
      assert.equal(await external(page.getByRole('button', { name: 'Pegar uma chave' })), 1);
      await page.getByRole('button', { name: 'Pegar uma chave' }).click();
      await page.evaluate(() => window.__qvPage.ctx.store.goHome());

      await card.locator('.card__link').click();
      await page.waitForSelector('#paste-key-input');
      assert.equal(await page.evaluate(() => window.__qvPage.state.route.origin), 'claude_cli');

      await page.evaluate(() => window.__qvPage.ctx.store.set({ account: { status: 'ok', masked: 'sk-****abcd', checkedAt: Date.now() } }));
      await goTo(page, { name: 'account' });
      const panel = page.getByRole('button', { name: 'Abrir painel' });
      assert.equal(await external(panel), 1);
      assert.equal(await external(page.getByRole('button', { name: 'Criar outra conta' })), 1);
      await panel.click();
      await page.waitForFunction(() => window.__qvCalls.filter((c) => c.command === '__open_url').length === 2);
      assert.deepEqual(await opened(page), ['https://127.0.0.1:47801/cadastro.html', 'https://127.0.0.1:47801/login.html']);
    } finally {
      await context.close();
    }
  });
});

describe('signing out with tools configured', () => {
  test("keeping the tools' files is the usual choice; only the removal carries the danger colour", async () => {
    const { page, context } = await openPage(browser, {
      script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } } },
    });
    try {
      await page.waitForFunction(() => window.__qvPage.state.detect.claude_cli === 'vantrel');
      await goTo(page, { name: 'account' });
      await page.getByRole('button', { name: 'Sair desta conta' }).click();
      const tones = await page
        .locator('.pane__foot .btn')
        .evaluateAll((buttons) => buttons.map((b) => `${b.textContent}: ${b.className.replace('btn btn--', '')}`));
      assert.deepEqual(tones, ['Cancelar: secondary', 'Sair e remover das ferramentas: danger', 'Sair desta conta: primary']);
    } finally {
      await context.close();
    }
  });
});

describe('the support chat', () => {
  test('greets in the page language', async () => {
    const { page, context } = await openPage(browser, {
      language: 'en',
      script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } }, __open_url: { resolve: null } },
    });
    try {
      await page.getByRole('button', { name: 'Chat on WhatsApp' }).click();
      await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === '__open_url'));
      assert.deepEqual(await opened(page), ['https://wa.me/5511940028922?text=Hi%21%20I%20came%20from%20Quorvane%20Setup%20and%20I%20need%20help.']);
      assert.ok((await calls(page)).length > 0);
    } finally {
      await context.close();
    }
  });
});
