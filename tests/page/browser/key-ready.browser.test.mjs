import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { WJ, axeFindings, calls, launch, openPage, release } from './harness.mjs';

// Assembled at run time so no key-shaped text sits in the sources.
const FULL_KEY = ['sk-', 'live-0123456789abcdef', 'SECRET'].join('');
const otherKey = { install: 'installed', configuration: 'vantrel_other_key', disk_key_masked: 'sk-****old1' };
const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****old1' } },
  detect_target: { perTarget: { claude_cli: otherKey, claude_app: otherKey } },
  probe_disk_key: { resolve: { status: 'ok', key_masked: 'sk-****old1' } },
  probe_candidate_key: { resolve: { status: 'ok' } },
  store_api_key: { resolve: 'sk-****CRET' },
  configure_target: 'hold',
  restart_target: { resolve: [] },
};

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** Pastes the key and waits for the key-ready screen. */
async function pasteKey(options = {}) {
  const opened = await openPage(browser, { script: { ...script, ...options.script } });
  const { page } = opened;
  await page.waitForSelector('.keystrip__value');
  await page.evaluate((origin) => window.__qvPage.navigate({ name: 'paste', origin }), options.origin ?? null);
  await page.getByLabel('Chave (começa com sk-)').fill(FULL_KEY);
  await page.getByRole('button', { name: 'Usar esta chave' }).click();
  await page.getByRole('heading', { level: 1, name: 'Sua chave Quorvane está pronta' }).waitFor();
  return opened;
}

/** From now on detection answers `report` for the given tool. */
const detectAnswers = (page, id, report) =>
  page.evaluate(
    ([target, value]) => {
      window.__qvDouble.invoke = ((inner) => (command, args) =>
        command === 'detect_target' && args.id === target
          ? (window.__qvCalls.push({ command, args }), Promise.resolve(value))
          : inner(command, args))(window.__qvDouble.invoke);
    },
    [id, report],
  );

const rowTexts = (page) => page.locator('.rekey__row').allInnerTexts();

test('the key plate shows the masked key only, once for assistive technology', async () => {
  const { page, context, consoleLines } = await pasteKey({ origin: 'claude_cli' });
  try {
    const plate = page.getByRole('group', { name: 'Chave Quorvane' });
    assert.deepEqual(await plate.locator('span').allTextContents(), [`sk-${WJ}****CRET`, `sk-${WJ}****CRET`]);
    assert.equal(await plate.locator('[aria-hidden="true"]').count(), 1);
    assert.equal(await page.getByText('Guardamos a chave neste computador.').count(), 1);
    assert.equal(await page.getByText('A chave foi guardada, mas não consegui testá-la agora.', { exact: false }).count(), 0);
    assert.equal((await page.content()).includes('SECRET'), false);
    assert.equal(
      consoleLines.some((line) => line.includes('SECRET')),
      false,
    );
    assert.deepEqual(await axeFindings(page), []);
    await page.getByRole('button', { name: 'Continuar com Claude Code' }).click();
    assert.deepEqual(await page.evaluate(() => window.__qvPage.state.route), { name: 'tool', id: 'claude_cli' });
  } finally {
    await context.close();
  }
});

test('an untested key is warned about; without origin the way on is choosing a tool', async () => {
  const { page, context } = await pasteKey({ script: { probe_candidate_key: { resolve: { status: 'offline' } } } });
  try {
    await page.getByText('A chave foi guardada, mas não consegui testá-la agora. Se algo falhar depois, confira no painel.').waitFor();
    await page.getByRole('button', { name: 'Escolher uma ferramenta' }).click();
    assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'home');
  } finally {
    await context.close();
  }
});

test('tools on the older key are updated one at a time; a failed one is retried alone', async () => {
  const { page, context } = await pasteKey();
  try {
    await page.getByRole('heading', { level: 3, name: 'Ferramentas com a chave antiga' }).waitFor();
    assert.equal(await page.getByText(`Elas ainda usam sk-${WJ}****old1. Atualize para usar sk-${WJ}****CRET.`).count(), 1);
    assert.deepEqual(await rowTexts(page), ['Claude Code: Configurado com outra chave', 'Claude Desktop: Configurado com outra chave']);
    assert.deepEqual(await axeFindings(page), []);

    await page.getByRole('button', { name: 'Atualizar 2 ferramentas' }).click();
    await page.getByText('Claude Code: Atualizando…').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Agora não' }).isDisabled(), true);
    const configures = async () => (await calls(page)).filter((c) => c.command === 'configure_target').map((c) => c.args);
    // One at a time: the second tool waits for the first.
    assert.deepEqual(await configures(), [{ id: 'claude_cli' }]);
    await detectAnswers(page, 'claude_cli', { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****CRET' });
    await release(page, 'configure_target', { resolve: { files: [], backups: [], warnings: [], restart_required: false } });
    await page.getByText('Claude Desktop: Atualizando…').waitFor();
    assert.deepEqual(await configures(), [{ id: 'claude_cli' }, { id: 'claude_app' }]);
    await release(page, 'configure_target', { reject: { kind: 'io', message: 'Disco cheio' } });
    await page.locator('.rekey__row[data-target="claude_app"]').getByRole('button', { name: 'Tentar de novo' }).waitFor();
    assert.deepEqual(await rowTexts(page), ['Claude Code: Atualizada', 'Claude Desktop: Não consegui Tentar de novo']);
    assert.equal(await page.getByRole('button', { name: 'Atualizar 1 ferramenta' }).isDisabled(), true);
    assert.deepEqual(await axeFindings(page), []);

    // The retry updates that one tool; the app asks to be restarted.
    await detectAnswers(page, 'claude_app', { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****CRET' });
    await page.getByRole('button', { name: 'Tentar de novo' }).click();
    await release(page, 'configure_target', { resolve: { files: [], backups: [], warnings: [], restart_required: true } }, 'claude_app');
    await page.getByRole('dialog', { name: 'Fechar o Claude Desktop agora?' }).waitFor();
    await page.getByRole('button', { name: 'Fechar e reabrir' }).click();
    await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === 'restart_target'));
    assert.deepEqual(await configures(), [{ id: 'claude_cli' }, { id: 'claude_app' }, { id: 'claude_app' }]);
    assert.deepEqual(await rowTexts(page), ['Claude Code: Atualizada', 'Claude Desktop: Atualizada']);
    assert.equal(await page.getByRole('button', { name: 'Atualizar 0 ferramentas' }).isDisabled(), true);
  } finally {
    await context.close();
  }
});

test('"Agora não" dismisses the block for the life of the screen', async () => {
  const { page, context } = await pasteKey();
  try {
    await page.getByRole('button', { name: 'Agora não' }).click();
    assert.equal(await page.locator('.rekey').count(), 0);
    await page.evaluate(() => window.__qvPage.render());
    assert.equal(await page.locator('.rekey').count(), 0);
  } finally {
    await context.close();
  }
});
