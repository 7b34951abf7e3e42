import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { STAND_IN_APP_VERSION } from '../native-stand-in.mjs';
import { axeFindings, calls, launch, openPage } from './harness.mjs';

const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****abcd' } },
  detect_target: { resolve: { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd' } },
  restart_target: { perTarget: { claude_app: ['Reaberto com aviso'] } },
};

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** Runs a shared building block inside the page and answers what it yields. */
const inPage = (page, body, arg) =>
  page.evaluate(
    async ([source, value]) => {
      const blocks = await import('/assets/shell/blocks.js');
      const dialogs = await import('/assets/shell/dialog.js');
      return new Function('page', 'blocks', 'dialogs', 'value', `return (${source})(page, blocks, dialogs, value);`)(
        window.__qvPage,
        blocks,
        dialogs,
        value,
      );
    },
    [body.toString(), arg],
  );

test('the restart question: declined gives one warning per app, confirmed restarts each app in turn', async () => {
  const { page, context } = await openPage(browser, { script });
  try {
    await page.waitForSelector('.keystrip__value');
    assert.deepEqual(await inPage(page, (p, b, d) => d.restartConfirmation(p, ['claude_cli'])), []);

    await inPage(page, (p, b, d) => {
      window.__qvWarnings = d.restartConfirmation(p, ['claude_cli', 'claude_app']);
    });
    const dialog = page.getByRole('dialog', { name: 'Fechar o Claude Desktop agora?' });
    await dialog.waitFor();
    await page.getByRole('button', { name: 'Agora não' }).click();
    // The page's own warning keeps its key, so a change of language words it again.
    const worded = () => page.evaluate(async () => (await window.__qvWarnings).map((w) => window.__qvPage.native(w)));
    assert.deepEqual(await worded(), ['Configuração salva. Feche o Claude Desktop por completo e abra de novo para aplicá-la.']);
    assert.equal((await calls(page)).filter((c) => c.command === 'restart_target').length, 0);

    await inPage(page, (p, b, d) => {
      window.__qvWarnings = d.restartConfirmation(p, ['claude_app']);
    });
    await page.getByRole('button', { name: 'Fechar e reabrir' }).click();
    assert.deepEqual(await worded(), ['Reaberto com aviso']);
    assert.deepEqual(
      (await calls(page)).filter((c) => c.command === 'restart_target').map((c) => c.args),
      [{ id: 'claude_app' }],
    );
  } finally {
    await context.close();
  }
});

test('copy details and the code block write to the clipboard; the copy button confirms for a while', async () => {
  const { page, context } = await openPage(browser, { script });
  try {
    await page.waitForSelector('.keystrip__value');
    await page.evaluate(() => {
      window.__qvCopied = [];
      window.__qvPage.ctx.services.writeClipboard = async (text) => {
        window.__qvCopied.push(text);
      };
    });
    await inPage(page, (p, b, d) => d.copyDetails(p, { target: 'claude_cli', step: 'install', kind: 'failed', message: 'Saiu com 1' }));
    const [details] = await page.evaluate(() => window.__qvCopied);
    const lines = details.split('\n');
    assert.deepEqual(lines.slice(0, 5), [
      'target: claude_cli',
      'step: install',
      'kind: failed',
      'message: Saiu com 1',
      `app: ${STAND_IN_APP_VERSION}`,
    ]);
    assert.match(lines[5], /^agent: Mozilla\/5\.0 /);

    await inPage(page, (p, b) => {
      const host = document.createElement('div');
      host.id = 'host';
      host.append(b.codeBlock(p, 'claude'));
      document.querySelector('.home').append(host);
    });
    await page.locator('#host .btn').click();
    await page.waitForFunction(() => document.querySelector('#host .btn')?.textContent === 'Copiado');
    assert.equal((await page.evaluate(() => window.__qvCopied))[1], 'claude');
    await page.waitForFunction(() => document.querySelector('#host .btn')?.textContent === 'Copiar');
  } finally {
    await context.close();
  }
});

test('rails mark done, current, skipped and todo steps; the progress indicator is labelled', async () => {
  const { page, context } = await openPage(browser, { script, reducedMotion: 'reduce' });
  try {
    await page.waitForSelector('.keystrip__value');
    await inPage(page, (p, b) => {
      const host = document.createElement('section');
      host.id = 'host';
      host.setAttribute('aria-label', 'blocos');
      host.append(
        b.rail(p, 'Etapas', [
          { label: 'Verificar', state: 'done' },
          { label: 'Instalar', state: 'skipped' },
          { label: 'Configurar', state: 'current' },
          { label: 'Testar a chave', state: 'todo' },
        ]),
        b.progressIndicator(p, 'Instalando'),
        b.banner('Aviso', 'warn'),
        b.statusLine('check', 'Pronto', 'ok'),
      );
      document.querySelector('.home').append(host);
    });
    const items = await page
      .locator('#host .rail__item')
      .evaluateAll((els) =>
        els.map((el) => [
          el.querySelector('.rail__marker .glyph--tick') ? 'tick' : el.querySelector('.rail__marker').textContent,
          el.querySelector('.rail__hint')?.textContent ?? null,
          el.getAttribute('aria-current'),
        ]),
      );
    assert.deepEqual(items, [
      ['tick', 'concluída', null],
      ['tick', 'já instalado', null],
      ['3', null, 'step'],
      ['4', null, null],
    ]);
    assert.equal(await page.getByRole('list', { name: 'Etapas' }).count(), 1);
    const progress = page.getByRole('progressbar', { name: 'Instalando' });
    // With reduced motion the moving bar gives way to the text.
    assert.equal(await progress.locator('.progress__bar').isVisible(), false);
    assert.equal(await progress.locator('.progress__text').innerText(), 'Em andamento…');
    assert.deepEqual(await axeFindings(page), []);
  } finally {
    await context.close();
  }
});

test('the window regaining focus detects silently and checks the key only when due', async () => {
  const { page, context } = await openPage(browser, { script });
  try {
    await page.waitForSelector('.keystrip__value');
    await page.waitForFunction(() => window.__qvCalls.filter((c) => c.command === 'detect_target').length === 2);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForFunction(() => window.__qvCalls.filter((c) => c.command === 'detect_target').length === 4);
    assert.equal((await calls(page)).filter((c) => c.command === 'key_status').length, 1, 'checked a moment ago');

    // Five minutes later the key is due again.
    await page.evaluate(() => {
      const account = window.__qvPage.ctx.store.state.account;
      window.__qvPage.ctx.store.set({ account: { ...account, checkedAt: account.checkedAt - 300000 } });
    });
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForFunction(() => window.__qvCalls.filter((c) => c.command === 'key_status').length === 2);

    // While busy nothing is detected.
    await page.evaluate(() => window.__qvPage.ctx.store.set({ busy: true }));
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForTimeout(100);
    assert.equal((await calls(page)).filter((c) => c.command === 'detect_target').length, 6);
  } finally {
    await context.close();
  }
});
