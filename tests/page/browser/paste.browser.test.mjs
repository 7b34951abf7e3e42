import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { axeFindings, calls, launch, openPage, release } from './harness.mjs';

// Assembled at run time so no key-shaped text sits in the sources.
const FULL_KEY = ['sk-', 'live-0123456789abcdef', 'SECRET'].join('');
const base = {
  key_status: { resolve: { status: 'none', key_masked: null } },
  detect_target: { resolve: { install: 'installed', configuration: 'none' } },
  store_api_key: { resolve: 'sk-****CRET' },
};

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function openPaste(script) {
  const opened = await openPage(browser, { script: { ...base, ...script } });
  await opened.page.evaluate(() => window.__qvPage.navigate({ name: 'paste', origin: null }));
  await opened.page.getByRole('heading', { level: 1, name: 'Cole sua chave Quorvane' }).waitFor();
  return opened;
}

const keyCalls = async (page) => (await calls(page)).filter((c) => c.command === 'probe_candidate_key' || c.command === 'store_api_key');

test('the field: password without autocomplete, reveal toggle, focus, described by help then error', async () => {
  const { page, context, consoleLines } = await openPaste({});
  try {
    const input = page.getByLabel('Chave (começa com sk-)');
    await page.waitForFunction(() => document.activeElement?.id === 'paste-key-input');
    assert.deepEqual(await input.evaluate((el) => [el.type, el.getAttribute('autocomplete'), el.getAttribute('spellcheck')]), [
      'password',
      'off',
      'false',
    ]);
    assert.equal(
      await page.locator('#' + (await input.getAttribute('aria-describedby'))).textContent(),
      'Está no painel do site e no e-mail que você recebeu.',
    );
    assert.deepEqual(await axeFindings(page), []);

    await input.fill('SK-upper');
    await page.getByRole('button', { name: 'Mostrar' }).click();
    assert.equal(await input.getAttribute('type'), 'text');
    assert.equal(await input.inputValue(), 'SK-upper');
    await page.getByRole('button', { name: 'Ocultar' }).click();
    assert.equal(await input.getAttribute('type'), 'password');

    const cases = [
      ['', 'Cole a chave para continuar.'],
      [' \n ', 'Cole a chave para continuar.'],
      ['SK-upper', 'Isso não parece uma chave Quorvane. Ela começa com sk-.'],
    ];
    for (const [typed, message] of cases) {
      await input.fill(typed);
      await input.press('Enter');
      const described = page.locator('#' + (await input.getAttribute('aria-describedby')));
      assert.equal(await described.textContent(), message, JSON.stringify(typed));
      assert.equal(await input.getAttribute('aria-invalid'), 'true');
      await page.waitForFunction(() => document.activeElement?.id === 'paste-key-input');
    }
    assert.deepEqual(await keyCalls(page), []);
    assert.deepEqual(await axeFindings(page), []);
    assert.deepEqual(consoleLines, []);
  } finally {
    await context.close();
  }
});

test('a refused or expired key stays out of the key store and shows why under the field', async () => {
  const cases = [
    ['rejected', 'A chave foi recusada. Confira se copiou a chave inteira e se ela está ativa.'],
    ['trial_ended', 'Esta chave está sem acesso porque o teste grátis acabou. Assine para usá-la ou cole outra chave.'],
  ];
  for (const [status, message] of cases) {
    const { page, context } = await openPaste({ probe_candidate_key: 'hold' });
    try {
      const input = page.getByLabel('Chave (começa com sk-)');
      await input.fill(`  ${FULL_KEY}\n`);
      await page.getByRole('button', { name: 'Usar esta chave' }).click();
      await page.getByText('Testando a chave…').waitFor();
      assert.equal(await input.isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: 'Usar esta chave' }).isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: 'Voltar', exact: true }).isDisabled(), true);
      assert.equal(await page.evaluate(() => window.__qvPage.state.busy), true);
      await release(page, 'probe_candidate_key', { resolve: { status } });
      await page.locator('.field__error').getByText(message).waitFor();
      assert.deepEqual(await keyCalls(page), [{ command: 'probe_candidate_key', args: { apiKey: FULL_KEY }, rendered: false }], status);
      assert.equal(await page.evaluate(() => window.__qvPage.state.busy), false);
      assert.equal(await page.getByText('Testando a chave…').count(), 0);
      assert.deepEqual(await axeFindings(page), [], status);
    } finally {
      await context.close();
    }
  }
});

test('an accepted or unreachable-gateway key is stored and leads on; the full key leaves no trace', async () => {
  const cases = [
    ['ok', 'ok'],
    ['offline', 'offline'],
  ];
  for (const [status, accountStatus] of cases) {
    const { page, context, consoleLines } = await openPaste({ probe_candidate_key: { resolve: { status } } });
    try {
      const input = page.getByLabel('Chave (começa com sk-)');
      await input.fill(`\n ${FULL_KEY} \n`);
      await input.press('Enter');
      await page.waitForFunction(() => window.__qvPage.state.route.name === 'key_ready');
      assert.deepEqual(await page.evaluate(() => window.__qvPage.state.route), {
        name: 'key_ready',
        origin: null,
        masked: 'sk-****CRET',
        untested: status === 'offline',
      });
      assert.deepEqual(await page.evaluate(() => window.__qvPage.state.account.status), accountStatus);
      assert.deepEqual(
        (await keyCalls(page)).map((c) => [c.command, c.args.apiKey]),
        [
          ['probe_candidate_key', FULL_KEY],
          ['store_api_key', FULL_KEY],
        ],
      );
      const html = await page.content();
      assert.equal(html.includes('SECRET'), false, status);
      assert.equal(
        consoleLines.some((line) => line.includes('SECRET')),
        false,
        status,
      );
    } finally {
      await context.close();
    }
  }
});

test('a failing store call shows its message under the field', async () => {
  const { page, context } = await openPaste({
    probe_candidate_key: { resolve: { status: 'ok' } },
    store_api_key: { reject: { kind: 'keystore', message: 'O cofre de senhas não respondeu' } },
  });
  try {
    await page.getByLabel('Chave (começa com sk-)').fill(FULL_KEY);
    await page.getByRole('button', { name: 'Usar esta chave' }).click();
    await page.locator('.field__error').getByText('O cofre de senhas não respondeu').waitFor();
    assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'paste');
    assert.equal(await page.evaluate(() => window.__qvPage.state.busy), false);
  } finally {
    await context.close();
  }
});
