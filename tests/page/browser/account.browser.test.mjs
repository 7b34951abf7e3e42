import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { WJ, axeFindings, calls, launch, openPage, release } from './harness.mjs';

const ours = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd' };
const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****abcd' } },
  detect_target: { perTarget: { claude_cli: ours, claude_app: ours } },
  sign_out: 'hold',
  restart_target: { resolve: [] },
};

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function openAccount(extra = {}) {
  const opened = await openPage(browser, { script: { ...script, ...extra } });
  await opened.page.waitForSelector('.keystrip:not(.keystrip--empty)');
  await opened.page.evaluate(() => window.__qvPage.navigate({ name: 'account' }));
  await opened.page.getByRole('heading', { level: 1, name: 'Chave Quorvane' }).waitFor();
  return opened;
}

// What the home card says of a tool configured with the stored key, by key status.
const machine = { rejected: 'Configurado, mas a chave parou', trial_ended: 'Configurado, mas a chave parou' };

test('the main pane follows the key status', async () => {
  const cases = [
    // The other account's buttons in the body, then the status's own in the foot that stays in view.
    ['ok', 'Sua chave está ativa', ['Colar outra chave', 'Criar outra conta', 'Verificar de novo', 'Abrir painel']],
    ['offline', 'Não consegui conferir a chave', ['Colar outra chave', 'Criar outra conta', 'Abrir painel', 'Tentar de novo']],
    ['rejected', 'O Quorvane recusou esta chave', ['Criar outra conta', 'Verificar de novo', 'Abrir painel', 'Usar outra chave']],
    ['trial_ended', 'O teste grátis acabou', ['Colar outra chave', 'Já assinei, verificar', 'Assinar']],
  ];
  for (const [status, title, buttons] of cases) {
    const { page, context } = await openAccount({ key_status: { resolve: { status, key_masked: 'sk-****abcd' } } });
    try {
      await page.getByRole('heading', { level: 2, name: title }).waitFor();
      const shown = await page.locator('.detail__pane .btn').allInnerTexts();
      assert.deepEqual(shown, buttons, status);
      const tool = machine[status] ?? 'Configurado com o Quorvane';
      assert.deepEqual(await page.locator('.account__machine li').allInnerTexts(), [`Claude Code: ${tool}`, `Claude Desktop: ${tool}`], status);
      assert.match(await page.locator('.detail__side .pane__hint').innerText(), /^Conferida às \d\d:\d\d$/, status);
      assert.deepEqual(await axeFindings(page), [], status);
    } finally {
      await context.close();
    }
  }
});

test('signing out with removal where one removal fails leaves the notice on home', async () => {
  const { page, context } = await openAccount();
  try {
    await page.getByRole('button', { name: 'Sair desta conta' }).click();
    await page.getByRole('heading', { level: 2, name: 'Sair desta conta?' }).waitFor();
    assert.equal(await page.getByText(`A chave sk-${WJ}****abcd sai do Gerenciador de Credenciais`, { exact: false }).count(), 1);
    assert.equal(await page.getByText('A chave continua nos arquivos de 2 ferramentas', { exact: false }).count(), 1);
    assert.deepEqual(await axeFindings(page), []);
    await page.getByRole('button', { name: 'Sair e remover das ferramentas' }).click();
    await page.getByRole('heading', { level: 2, name: 'Saindo…' }).waitFor();
    assert.equal(await page.evaluate(() => window.__qvPage.state.busy), true);
    assert.deepEqual(
      (await calls(page)).filter((c) => c.command === 'sign_out').map((c) => c.args),
      [{ removeFromTargets: true }],
    );
    await release(page, 'sign_out', {
      resolve: {
        key_removed: true,
        targets: [
          { target: 'claude_cli', report: { changed: true, files: [], backups: [], warnings: [], restart_required: false }, error: null },
          { target: 'claude_app', report: null, error: { kind: 'io', message: 'Disco cheio' } },
        ],
      },
    });
    await page.waitForFunction(() => window.__qvPage.state.route.name === 'home');
    await page.getByText('Você saiu da conta. 1 ferramenta continua configurada.').waitFor();
    assert.deepEqual(await page.evaluate(() => window.__qvPage.state.account), { status: 'none', masked: null, checkedAt: null });
    assert.equal(await page.evaluate(() => window.__qvPage.state.busy), false);
  } finally {
    await context.close();
  }
});

test('a failed sign-out keeps the key and retries with the same choice', async () => {
  const { page, context } = await openAccount();
  try {
    await page.getByRole('button', { name: 'Sair desta conta' }).click();
    await page.getByRole('button', { name: 'Sair desta conta' }).click();
    await release(page, 'sign_out', { reject: { kind: 'keystore', message: 'Cofre fechado' } });
    await page.getByText('Não consegui apagar a chave deste computador.').waitFor();
    assert.equal(await page.evaluate(() => window.__qvPage.state.account.masked), 'sk-****abcd');
    assert.equal(await page.evaluate(() => window.__qvPage.state.busy), false);
    assert.deepEqual(await axeFindings(page), []);
    await page.evaluate(() => {
      window.__qvCopied = [];
      window.__qvPage.ctx.services.writeClipboard = async (text) => {
        window.__qvCopied.push(text);
      };
    });
    await page.getByRole('button', { name: 'Copiar detalhes' }).click();
    await page.waitForFunction(() => window.__qvCopied.length === 1);
    assert.deepEqual((await page.evaluate(() => window.__qvCopied[0])).split('\n').slice(0, 2), [
      'action: sign_out',
      'message: keystore: Cofre fechado',
    ]);
    await page.getByRole('button', { name: 'Tentar de novo' }).click();
    await release(page, 'sign_out', { resolve: { key_removed: true, targets: [] } });
    await page.getByText('Você saiu da conta. 2 ferramentas continuam configuradas.').waitFor();
    assert.deepEqual(
      (await calls(page)).filter((c) => c.command === 'sign_out').map((c) => c.args),
      [{ removeFromTargets: false }, { removeFromTargets: false }],
    );
    // The notice follows the language chosen after it appeared, its count included.
    for (const [language, text] of [
      ['en', 'You signed out. 2 tools are still set up.'],
      ['es', 'Saliste de la cuenta. 2 herramientas siguen configuradas.'],
    ]) {
      await page.locator('.topbar select').selectOption(language);
      await page.getByText(text).waitFor();
    }
  } finally {
    await context.close();
  }
});

test('with no stored key, a working key found in a tool can be adopted; a failure shows its message', async () => {
  const { page, context } = await openAccount({
    key_status: { resolve: { status: 'none', key_masked: null } },
    probe_disk_key: { resolve: { status: 'ok', key_masked: 'sk-****disk' } },
    adopt_disk_key: 'hold',
  });
  try {
    await page.getByRole('heading', { level: 3, name: 'Chave encontrada neste computador' }).waitFor();
    assert.equal(await page.getByText(`Uma ferramenta já usa a chave sk-${WJ}****disk`, { exact: false }).count(), 1);
    assert.deepEqual(await axeFindings(page), []);
    const use = page.getByRole('button', { name: 'Usar a chave encontrada neste computador' });
    await use.click();
    assert.deepEqual(
      (await calls(page)).filter((c) => c.command === 'adopt_disk_key').map((c) => c.args),
      [{ id: 'claude_cli' }],
    );
    await release(page, 'adopt_disk_key', { reject: { kind: 'keystore', message: 'Cofre fechado' } });
    await page.getByText('Cofre fechado').waitFor();
    assert.equal(await page.evaluate(() => window.__qvPage.state.account.masked), null);
    // Once adopted, the stored key is the one found.
    await page.evaluate(() => {
      window.__qvDouble.invoke = ((inner) => (command, args) =>
        command === 'key_status' ? Promise.resolve({ status: 'ok', key_masked: 'sk-****disk' }) : inner(command, args))(window.__qvDouble.invoke);
    });
    await use.click();
    await release(page, 'adopt_disk_key', { resolve: 'sk-****disk' });
    await page.waitForFunction(() => window.__qvPage.state.account.masked === 'sk-****disk');
    await page.getByRole('heading', { level: 2, name: 'Sua chave está ativa' }).waitFor();
    assert.equal(await page.getByText('Chave encontrada neste computador').count(), 0);
    assert.equal(await page.evaluate(() => window.__qvPage.state.busy), false);
  } finally {
    await context.close();
  }
});

/** From now on detection answers `report` for the given tool. */
const detectAnswers = (page, id, report) =>
  page.evaluate(
    ([target, value]) => {
      window.__qvDouble.invoke = ((inner) => (command, args) =>
        command === 'detect_target' && args.id === target ? Promise.resolve(value) : inner(command, args))(window.__qvDouble.invoke);
    },
    [id, report],
  );
const notOurs = { install: 'installed', configuration: 'none', disk_key_masked: null };
const removalRows = (page) => page.locator('.removal__row').allInnerTexts();
const unconfigures = async (page) => (await calls(page)).filter((c) => c.command === 'unconfigure_target').map((c) => c.args.id);

test('removing from every tool asks first, names the tools, and counts them', async () => {
  const cases = [
    [{ claude_cli: ours, claude_app: ours }, 'Remover o Quorvane de 2 ferramentas?', 'Claude Code, Claude Desktop'],
    [{ claude_cli: notOurs, claude_app: ours }, 'Remover o Quorvane de 1 ferramenta?', 'Claude Desktop'],
  ];
  for (const [perTarget, title, tools] of cases) {
    const { page, context } = await openAccount({ detect_target: { perTarget }, unconfigure_target: 'hold' });
    try {
      await page.getByRole('button', { name: 'Remover o Quorvane de tudo' }).click();
      const dialog = page.getByRole('dialog', { name: title });
      await dialog.waitFor();
      assert.equal(
        await dialog.locator('.dialog__body').innerText(),
        `Cada uma volta ao que usava antes: ${tools}. Nenhuma ferramenta é desinstalada, e cada arquivo ganha um backup.`,
      );
      assert.deepEqual(await axeFindings(page), [], title);
      await dialog.getByRole('button', { name: 'Cancelar' }).click();
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual(await unconfigures(page), [], 'cancel calls nothing');
      await page.getByRole('heading', { level: 2, name: 'Sua chave está ativa' }).waitFor();
    } finally {
      await context.close();
    }
  }
});

test('removal from every tool: one tool at a time, a failed row retried alone, the app restart asked, the summary', async () => {
  const { page, context, consoleLines } = await openAccount({ unconfigure_target: 'hold' });
  try {
    await page.getByRole('button', { name: 'Remover o Quorvane de tudo' }).click();
    await page.getByRole('button', { name: 'Remover de todas' }).click();
    await page.getByRole('heading', { level: 2, name: 'Removendo o Quorvane…' }).waitFor();
    assert.equal(await page.evaluate(() => window.__qvPage.state.busy), true);
    assert.equal(await page.getByRole('progressbar').count(), 1);
    assert.deepEqual(await removalRows(page), ['Claude Code: Removendo…']);
    assert.deepEqual(await unconfigures(page), ['claude_cli'], 'the second tool waits for the first');
    // Leaving is refused while it runs.
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.__qvPage.state.route.name), 'account');

    await release(page, 'unconfigure_target', { reject: { kind: 'io', message: 'Disco cheio' } });
    await page.getByText('Claude Desktop: Removendo…').waitFor();
    await detectAnswers(page, 'claude_app', notOurs);
    await release(page, 'unconfigure_target', { resolve: { changed: true, files: [], backups: [], warnings: [], restart_required: true } });
    const restart = page.getByRole('dialog', { name: 'Fechar o Claude Desktop agora?' });
    await restart.waitFor();
    await restart.getByRole('button', { name: 'Agora não' }).click();
    await page.getByRole('heading', { level: 2, name: 'Ferramentas sem o Quorvane: 1 de 2' }).waitFor();
    assert.deepEqual(await removalRows(page), ['Claude Code: Não consegui Tentar de novo\nDisco cheio', 'Claude Desktop: Quorvane removido']);
    assert.equal(await page.getByRole('progressbar').count(), 0);
    assert.equal(await page.evaluate(() => window.__qvPage.state.busy), false);
    assert.deepEqual(await axeFindings(page), []);
    assert.equal(consoleLines.filter((line) => line.includes('Falha ao remover o Quorvane de claude_cli')).length, 1);

    await detectAnswers(page, 'claude_cli', notOurs);
    await page.getByRole('button', { name: 'Tentar de novo' }).click();
    await page.getByText('Claude Code: Removendo…').waitFor();
    assert.deepEqual(await unconfigures(page), ['claude_cli', 'claude_app', 'claude_cli']);
    await release(page, 'unconfigure_target', { resolve: { changed: true, files: [], backups: [], warnings: [], restart_required: false } });
    await page.getByRole('heading', { level: 2, name: 'Ferramentas sem o Quorvane: 2 de 2' }).waitFor();
    assert.deepEqual(await removalRows(page), ['Claude Code: Quorvane removido', 'Claude Desktop: Quorvane removido']);
    assert.equal(
      (await calls(page)).some((c) => c.command === 'restart_target'),
      false,
      'declined restart never runs',
    );

    await page.getByRole('button', { name: 'Voltar' }).click();
    await page.getByRole('heading', { level: 2, name: 'Sua chave está ativa' }).waitFor();
    // Nothing is configured by this application any more: the link is gone, signing out stays.
    assert.equal(await page.getByRole('button', { name: 'Remover o Quorvane de tudo' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Sair desta conta' }).count(), 1);
  } finally {
    await context.close();
  }
});
