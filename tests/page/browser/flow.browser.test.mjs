import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { WJ, axeFindings, calls, emit, launch, openPage, release, setRule } from './harness.mjs';

const MISSING = { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const INSTALLED = { install: 'installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd', incomplete_reason: null };
const KEY_OK = { resolve: { status: 'ok', key_masked: 'sk-****abcd' } };
const REPORT = {
  restart_required: false,
  files: ['C:\\Users\\ana\\.claude\\settings.json'],
  backups: ['C:\\Users\\ana\\.claude\\settings.json.bak-20261214-093000'],
  warnings: [],
};

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** What the tool screen shows: phase, pane title, rail, banner, lists and buttons. */
function paneTexts(page) {
  return page.locator('.detail').evaluate((detail) => ({
    phase: detail.getAttribute('data-phase'),
    title: detail.querySelector('.pane__scroll > h2')?.textContent ?? '',
    rail: [...detail.querySelectorAll('.rail__item')].map(
      (item) => `${item.querySelector('.rail__label')?.firstChild?.textContent}:${item.className.replace(/.*rail__item--/, '')}`,
    ),
    banner: detail.querySelector('.banner')?.textContent ?? null,
    // Each line's own text; a leftover's hint under it is checked on its own.
    lists: [...detail.querySelectorAll('.done-list li')].map((li) => li.firstChild?.textContent ?? ''),
    buttons: [...detail.querySelectorAll('.actions button')].map((b) => `${b.textContent}${b.disabled ? ' (disabled)' : ''}`),
  }));
}

const waitPhase = (page, phase) => page.waitForSelector(`.detail[data-phase="${phase}"]`);

/** Opens the page and goes to a tool's screen through its card. */
async function openTool(script, id, { language } = {}) {
  const opened = await openPage(browser, { script: { key_status: KEY_OK, ...script }, language });
  await opened.page.waitForFunction((target) => {
    const button = document.querySelector(`.card[data-target="${target}"] .btn`);
    return button && !button.disabled;
  }, id);
  const card = opened.page.locator(`.card[data-target="${id}"]`);
  const link = card.locator('.card__link');
  // Configured tools open from their card; their screen is behind the manage link.
  if ((await link.count()) > 0 && (await card.locator('.btn').innerText()) === 'Abrir') await link.click();
  else await card.locator('.btn').click();
  await opened.page.waitForSelector('.detail');
  return opened;
}

describe('the main journey', () => {
  test('missing → install with live progress → configured → tested → done, busy all along', async () => {
    const { page, context, consoleLines } = await openTool(
      {
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } },
        install_target: 'hold',
        configure_target: 'hold',
        probe_key: 'hold',
        make_project_folder: { resolve: { folder: 'C:\\Users\\ana\\Documents\\Claude' } },
        open_target: { resolve: null },
      },
      'claude_cli',
    );
    try {
      await waitPhase(page, 'missing');
      assert.deepEqual(await paneTexts(page), {
        phase: 'missing',
        title: 'O Claude Code não está instalado',
        rail: ['Verificar:done', 'Instalar:current', 'Configurar:todo', 'Testar a chave:todo'],
        banner: null,
        lists: [],
        buttons: ['Voltar', 'Instalar e configurar'],
      });
      assert.deepEqual(await axeFindings(page), []);

      await page.getByRole('button', { name: 'Instalar e configurar' }).click();
      await waitPhase(page, 'installing');
      assert.equal(await page.locator('.pane__scroll > h2').innerText(), 'Instalando o Claude Code…');
      assert.equal(await page.locator('.flow__progress').innerText(), 'Aguardando o instalador oficial…');
      assert.equal(await page.locator('.linkbtn--back').isDisabled(), true, 'no way back while installing');
      await page.keyboard.press('Escape');
      await emit(page, 'setup-progress', { target: 'claude_app', step: 'installing', message: 'outro', elapsed_secs: 5 });
      await emit(page, 'setup-progress', { target: 'claude_cli', step: 'installing', message: 'Baixando o Claude Code…', elapsed_secs: 65 });
      assert.equal(await page.locator('.flow__progress').innerText(), 'Baixando o Claude Code…');
      assert.equal(await page.locator('.flow__elapsed').innerText(), '1 min 5 s');
      // The counter keeps ticking while the installer is silent.
      await page.waitForFunction(() => document.querySelector('.flow__elapsed')?.textContent === '1 min 6 s');
      assert.deepEqual(await axeFindings(page), []);

      await release(page, 'install_target', { resolve: { status: 'installed' } });
      await waitPhase(page, 'configuring');
      assert.equal(await page.locator('.linkbtn--back').isDisabled(), true, 'configuring follows without a gap');
      await setRule(page, 'detect_target', { perTarget: { claude_cli: OURS, claude_app: MISSING } });
      await release(page, 'configure_target', { resolve: REPORT });
      await waitPhase(page, 'testing');
      assert.deepEqual((await paneTexts(page)).rail, ['Verificar:done', 'Instalar:done', 'Configurar:done', 'Testar a chave:current']);
      await release(page, 'probe_key', { resolve: { verdict: 'accepted' } });
      await waitPhase(page, 'done');
      assert.deepEqual(await paneTexts(page), {
        phase: 'done',
        title: 'Claude Code pronto para usar',
        rail: ['Verificar:done', 'Instalar:done', 'Configurar:done', 'Testar a chave:done'],
        banner: null,
        lists: [
          'Configuração gravada em C:\\Users\\ana\\.claude\\settings.json',
          'Backup da configuração anterior em C:\\Users\\ana\\.claude\\settings.json.bak-20261214-093000',
        ],
        buttons: ['Voltar ao início', 'Testar de novo', 'Abrir'],
      });
      assert.equal(await page.locator('.pane__scroll > .status--ok').innerText(), 'Chave testada: funcionando');
      assert.equal(await page.locator('.linkbtn--back').isDisabled(), false);
      await page.locator('.next summary').click();
      assert.equal(await page.locator('.codeblock__code').innerText(), 'claude');
      assert.equal(await page.locator('.next .pane__hint').innerText(), 'No chat, digite /status: deve aparecer 127.0.0.1.');
      assert.deepEqual(await axeFindings(page), []);

      await page.getByRole('button', { name: 'Abrir', exact: true }).click();
      await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === 'open_target'));
      // The screen's own questions (the folders, Git) go beside the flow's and are left out here.
      const beside = ['key_status', 'project_folders', 'detect_git'];
      const sequence = (await calls(page)).map((c) => c.command).filter((c) => !beside.includes(c));
      assert.deepEqual(sequence.slice(-7), [
        'detect_target',
        'install_target',
        'configure_target',
        'probe_key',
        'detect_target',
        'make_project_folder',
        'open_target',
      ]);
      // No folder chosen yet: the one the app makes, never the home folder.
      assert.deepEqual((await calls(page)).find((c) => c.command === 'make_project_folder').args, { name: 'Claude' });
      assert.deepEqual((await calls(page)).find((c) => c.command === 'open_target').args, {
        id: 'claude_cli',
        folder: 'C:\\Users\\ana\\Documents\\Claude',
      });
      assert.deepEqual((await calls(page)).find((c) => c.command === 'probe_key').args, { id: 'claude_cli', fresh: true });

      await page.getByRole('button', { name: 'Voltar ao início' }).click();
      await page.waitForSelector('.screen--home');
      // Just opened from the flow, the card says so for a while; configured, it opens the tool.
      assert.equal(await page.locator('.card[data-target="claude_cli"] .card__status').innerText(), 'Aberto em outra janela');
      assert.equal(await page.locator('.card[data-target="claude_cli"] .btn').first().innerText(), 'Abrir');
      assert.deepEqual(consoleLines, []);
    } finally {
      await context.close();
    }
  });

  test('an installation that opened a web page asks to check again; an existing tool is skipped', async () => {
    const { page, context } = await openTool(
      {
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } },
        install_target: { resolve: { status: 'opened_page' } },
      },
      'claude_app',
    );
    try {
      await page.getByRole('button', { name: 'Instalar e configurar' }).click();
      await page.waitForSelector('text=Instale o Claude Desktop na página que abrimos');
      assert.deepEqual((await paneTexts(page)).buttons, ['Voltar', 'Verificar de novo']);
      assert.ok(!(await calls(page)).some((c) => c.command === 'configure_target'));
      await setRule(page, 'detect_target', { perTarget: { claude_cli: MISSING, claude_app: INSTALLED } });
      await page.getByRole('button', { name: 'Verificar de novo' }).click();
      await waitPhase(page, 'ready');
      assert.deepEqual((await paneTexts(page)).rail, ['Verificar:done', 'Instalar:skipped', 'Configurar:current', 'Testar a chave:todo']);
      assert.equal(await page.locator('.rail__item--skipped .rail__hint').innerText(), 'já instalado');
      assert.deepEqual(await axeFindings(page), []);
    } finally {
      await context.close();
    }
  });
});

describe('configuring the desktop app', () => {
  test('declining the restart question still ends in done, with the warning under Avisos', async () => {
    const { page, context } = await openTool(
      {
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: INSTALLED } },
        configure_target: { resolve: { ...REPORT, restart_required: true, files: ['C:\\meta.json'], backups: [] } },
        probe_key: { resolve: { verdict: 'accepted' } },
      },
      'claude_app',
    );
    try {
      await page.getByRole('button', { name: 'Configurar' }).click();
      const dialog = page.getByRole('dialog', { name: 'Fechar o Claude Desktop agora?' });
      await dialog.waitFor();
      await dialog.getByRole('button', { name: 'Agora não' }).click();
      await waitPhase(page, 'done');
      const texts = await paneTexts(page);
      // The notes that came with the configuration before the technical lines.
      assert.deepEqual(texts.lists, [
        'Configuração salva. Feche o Claude Desktop por completo e abra de novo para aplicá-la.',
        'Configuração gravada em C:\\meta.json',
      ]);
      assert.equal(await page.locator('.pane__scroll > .status--ok').innerText(), 'Chave testada: funcionando');
      assert.equal(await page.locator('.detail__pane h3', { hasText: 'Avisos' }).count(), 1);
      assert.equal(await page.locator('.next summary').innerText(), 'Se o app não mudar');
      assert.ok(!(await calls(page)).some((c) => c.command === 'restart_target'));
    } finally {
      await context.close();
    }
  });
});

describe('key tests', () => {
  test('a rejected key names the refusal, offers the dashboard and another key, and turns the account', async () => {
    const { page, context } = await openTool(
      {
        detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } },
        probe_key: { resolve: { verdict: 'rejected' } },
      },
      'claude_cli',
    );
    try {
      await waitPhase(page, 'configured');
      assert.equal(await page.locator('.flow__key').innerText(), `Chave: sk-${WJ}****abcd`);
      await page.getByRole('button', { name: 'Testar de novo' }).click();
      await waitPhase(page, 'error');
      const texts = await paneTexts(page);
      assert.equal(texts.title, 'A chave foi recusada');
      assert.equal(texts.banner, 'A chave foi recusada. Ela pode ter expirado ou estar incompleta.');
      assert.deepEqual(texts.buttons, ['Voltar', 'Copiar detalhes', 'Seguir o guia manual', 'Abrir painel', 'Colar outra chave']);
      assert.deepEqual(texts.rail.at(-1), 'Testar a chave:current');
      assert.deepEqual(await axeFindings(page), []);
      await page.getByRole('button', { name: 'Colar outra chave' }).click();
      await page.waitForSelector('#paste-key-input');
      await page.getByRole('button', { name: /Início/ }).click();
      await page.waitForSelector('.screen--home');
      assert.match(await page.locator('.card--account').innerText(), /recusada/i);
    } finally {
      await context.close();
    }
  });

  test('a retest without a connection keeps the configuration and says so; a success shows its time', async () => {
    const { page, context } = await openTool(
      {
        detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } },
        probe_key: { resolve: { verdict: 'offline' } },
      },
      'claude_cli',
    );
    try {
      await waitPhase(page, 'configured');
      await page.getByRole('button', { name: 'Testar de novo' }).click();
      await waitPhase(page, 'untested');
      const texts = await paneTexts(page);
      assert.deepEqual([texts.title, texts.banner], ['Claude Code configurado', 'Sem conexão. A configuração continua salva.']);
      await setRule(page, 'probe_key', { resolve: { verdict: 'accepted' } });
      await page.getByRole('button', { name: 'Testar de novo' }).click();
      await waitPhase(page, 'done');
      await page.getByRole('button', { name: 'Abrir' }).waitFor();
    } finally {
      await context.close();
    }
  });
});

describe('removal and uninstallation', () => {
  test('while the found key is being adopted, removal, uninstallation and the way back are all disabled', async () => {
    const { page, context } = await openTool(
      {
        key_status: { resolve: { status: 'none', key_masked: null } },
        detect_target: { perTarget: { claude_cli: { ...OURS, disk_key_masked: 'sk-****disk' }, claude_app: MISSING } },
        probe_disk_key: { resolve: { status: 'ok', key_masked: 'sk-****disk' } },
        adopt_disk_key: 'hold',
      },
      'claude_cli',
    );
    try {
      await waitPhase(page, 'configured');
      const use = page.getByRole('button', { name: 'Usar a chave encontrada neste computador' });
      const others = [
        page.getByRole('button', { name: 'Remover o Quorvane' }),
        page.getByRole('button', { name: 'Desinstalar' }),
        page.locator('.linkbtn--back'),
      ];
      for (const button of others) assert.equal(await button.isDisabled(), false);
      await use.click();
      await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === 'adopt_disk_key'));
      for (const button of [use, ...others]) assert.equal(await button.isDisabled(), true, await button.innerText());
      await release(page, 'adopt_disk_key', { resolve: 'sk-****disk' });
      await page.waitForFunction(() => !window.__qvPage.state.busy);
      for (const button of others) assert.equal(await button.isDisabled(), false, await button.innerText());
    } finally {
      await context.close();
    }
  });

  test('removal after its confirmation; a report with no change says there was nothing', async () => {
    const { page, context } = await openTool(
      {
        detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } },
        unconfigure_target: 'hold',
      },
      'claude_cli',
    );
    try {
      await waitPhase(page, 'configured');
      await page.getByRole('button', { name: 'Remover o Quorvane' }).click();
      const dialog = page.getByRole('dialog', { name: 'Remover o Quorvane do Claude Code?' });
      await dialog.waitFor();
      assert.match(await dialog.innerText(), /Saem do settings.json as entradas do Quorvane/);
      assert.deepEqual(await axeFindings(page), []);
      await dialog.getByRole('button', { name: 'Remover' }).click();
      await waitPhase(page, 'removing');
      assert.equal(await page.locator('.flow__progress').innerText(), 'Fazendo backup…');
      assert.deepEqual((await paneTexts(page)).rail, ['Backup:current', 'Remover:todo', 'Conferir:todo']);
      await emit(page, 'setup-progress', { target: 'claude_cli', step: 'unconfiguring', message: 'Removendo…', elapsed_secs: null });
      await page.waitForSelector('.rail__item--current >> text=Remover');
      await setRule(page, 'detect_target', { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } });
      await release(page, 'unconfigure_target', { resolve: { restart_required: false, changed: false, files: [], backups: [], warnings: [] } });
      await waitPhase(page, 'removed');
      const texts = await paneTexts(page);
      assert.equal(texts.title, 'Não havia nada do Quorvane no Claude Code.');
      assert.deepEqual(texts.rail, ['Backup:done', 'Remover:done', 'Conferir:done']);
      assert.deepEqual(texts.buttons, ['Voltar ao início']);
    } finally {
      await context.close();
    }
  });

  test('uninstalling a configured tool removes first; without our configuration the rail starts at its second step', async () => {
    for (const [detected, expectedRail, expectedCalls] of [
      [OURS, ['Remover o Quorvane:current', 'Desinstalar:todo', 'Conferir:todo'], ['unconfigure_target', 'uninstall_target']],
      [INSTALLED, ['Remover o Quorvane:done', 'Desinstalar:current', 'Conferir:todo'], ['uninstall_target']],
    ]) {
      const { page, context } = await openTool(
        {
          detect_target: { perTarget: { claude_cli: detected, claude_app: MISSING } },
          unconfigure_target: 'hold',
          uninstall_target: 'hold',
        },
        'claude_cli',
      );
      try {
        await page.getByRole('button', { name: 'Desinstalar o Claude Code' }).click();
        const dialog = page.getByRole('dialog', { name: 'Desinstalar o Claude Code?' });
        await dialog.getByRole('button', { name: 'Desinstalar' }).click();
        await waitPhase(page, 'uninstalling');
        assert.deepEqual((await paneTexts(page)).rail, expectedRail);
        if (detected === OURS) await release(page, 'unconfigure_target', { resolve: { ...REPORT, changed: true } });
        await page.waitForFunction(() => window.__qvHeld.some((c) => c.command === 'uninstall_target'));
        await setRule(page, 'detect_target', { perTarget: { claude_cli: MISSING, claude_app: MISSING } });
        await release(page, 'uninstall_target', { resolve: { status: 'uninstalled', leftovers: ['C:\\Users\\ana\\.claude'] } });
        await waitPhase(page, 'uninstalled');
        const texts = await paneTexts(page);
        assert.deepEqual([texts.title, texts.lists], ['O Claude Code foi desinstalado', ['Ficou no computador: C:\\Users\\ana\\.claude']]);
        const sent = (await calls(page)).map((c) => c.command).filter((c) => c.endsWith('install_target') || c === 'unconfigure_target');
        assert.deepEqual(sent, expectedCalls);
      } finally {
        await context.close();
      }
    }
  });

  // [target, error kind, banner, buttons]
  const UNINSTALL_FAILURES = [
    ['claude_app', 'in_use', 'Feche o Claude Desktop e tente de novo.', ['Voltar', 'Fechar e desinstalar']],
    ['claude_cli', 'in_use', 'Feche os terminais com o Claude Code aberto e tente de novo.', ['Voltar', 'Tentar de novo']],
    [
      'claude_cli',
      'needs_admin',
      'O Windows pediu permissão de administrador para desinstalar.',
      ['Voltar', 'Desinstalar pelo Windows', 'Tentar de novo'],
    ],
    ['claude_app', 'failed', 'O desinstalador terminou com erro. winget: 1603', ['Voltar', 'Copiar detalhes', 'Desinstalar pelo Windows']],
  ];
  test('uninstall failures offer the way out that fits the kind and the tool', async () => {
    for (const [id, kind, bannerText, buttons] of UNINSTALL_FAILURES) {
      const detect = { perTarget: { claude_cli: INSTALLED, claude_app: INSTALLED } };
      const { page, context } = await openTool(
        {
          detect_target: detect,
          uninstall_target: { reject: { kind, message: 'winget: 1603', leftovers: [] } },
          close_target: { resolve: null },
        },
        id,
      );
      try {
        await waitPhase(page, 'ready');
        await page.getByRole('button', { name: /^Desinstalar o/ }).click();
        await page.getByRole('dialog').getByRole('button', { name: 'Desinstalar' }).click();
        await waitPhase(page, 'error');
        const texts = await paneTexts(page);
        assert.equal(texts.title, `Não consegui desinstalar o ${id === 'claude_app' ? 'Claude Desktop' : 'Claude Code'}`, kind);
        assert.equal(texts.banner, bannerText, `${id} ${kind}`);
        assert.deepEqual(texts.buttons, buttons, `${id} ${kind}`);
        assert.deepEqual((await paneTexts(page)).rail.at(1), 'Desinstalar:current');
        assert.deepEqual(await axeFindings(page), []);
        if (kind === 'needs_admin') {
          await page.getByRole('button', { name: 'Desinstalar pelo Windows' }).click();
          await page.waitForFunction(() => window.__qvCalls.some((c) => c.command === '__open_url'));
          assert.equal((await calls(page)).find((c) => c.command === '__open_url').args.address, 'ms-settings:appsfeatures');
        }
        if (id === 'claude_app' && kind === 'in_use') {
          await setRule(page, 'uninstall_target', { resolve: { status: 'uninstalled', leftovers: [] } });
          await page.getByRole('button', { name: 'Fechar e desinstalar' }).click();
          const dialog = page.getByRole('dialog', { name: 'Fechar o Claude Desktop e desinstalar?' });
          await dialog.getByRole('button', { name: 'Fechar e desinstalar' }).click();
          await waitPhase(page, 'uninstalled');
          const sent = (await calls(page)).map((c) => c.command);
          assert.ok(sent.indexOf('close_target') < sent.lastIndexOf('uninstall_target'));
        }
      } finally {
        await context.close();
      }
    }
  });
});

describe('entry and errors', () => {
  test('a tool the page does not offer gets no screen: home says so and nothing runs for it', async () => {
    const cases = [
      ['codex_cli', undefined, 'Essa ferramenta não está disponível neste aplicativo.'],
      ['a-tool-nobody-knows', 'en', 'That tool is not available in this app.'],
      ['', 'es', 'Esa herramienta no está disponible en esta aplicación.'],
    ];
    for (const [id, language, notice] of cases) {
      const { page, context, consoleLines } = await openPage(browser, {
        script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } } },
        language,
      });
      try {
        await page.waitForSelector('.card[data-target="claude_cli"] .btn:not([disabled])');
        await page.evaluate((target) => window.__qvPage.navigate({ name: 'tool', id: target }), id);
        await page.waitForSelector('.screen--home .home__notice');
        assert.equal(await page.locator('.home__notice').textContent(), notice, id);
        assert.equal(await page.locator('.detail').count(), 0, id);
        assert.deepEqual(await page.evaluate(() => window.__qvPage.state.route), { name: 'home' }, id);
        const forIt = (await calls(page)).filter((call) => call.args?.id === id);
        assert.deepEqual(forIt, [], id);
        // Home still works as it did: the configured tool's screen opens from its card.
        await page.locator('.card[data-target="claude_cli"] .card__link').click();
        await waitPhase(page, 'configured');
        assert.deepEqual(consoleLines, [], id);
      } finally {
        await context.close();
      }
    }
  });

  test('the reason link opens the open-error panel while the tool is ours; found missing, the missing pane', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: OURS, claude_app: MISSING } },
        open_target: { reject: { kind: 'launch', message: 'claude: arquivo não encontrado' } },
      },
    });
    try {
      await page.locator('.card[data-target="claude_cli"] .btn:not([disabled])').click();
      await page.getByRole('button', { name: 'Ver o motivo' }).click();
      await waitPhase(page, 'open_error');
      const texts = await paneTexts(page);
      assert.deepEqual([texts.title, texts.banner], ['Não consegui abrir o Claude Code', 'O Windows não conseguiu abrir o Claude Code agora.']);
      assert.deepEqual(texts.buttons, ['Voltar', 'Copiar detalhes', 'Tentar de novo']);
      assert.equal(await page.locator('.details__pre').textContent(), 'claude: arquivo não encontrado');
      assert.deepEqual(await axeFindings(page), []);

      await page.getByRole('button', { name: /Início/ }).click();
      await setRule(page, 'detect_target', { perTarget: { claude_cli: MISSING, claude_app: MISSING } });
      await page.waitForSelector('.screen--home');
      await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_cli', panel: 'open_error' }));
      await waitPhase(page, 'missing');
    } finally {
      await context.close();
    }
  });

  test('a failed check and a missing key: titles by step, the retry and the way to a key', async () => {
    const { page, context, consoleLines } = await openTool(
      {
        detect_target: { perTarget: { claude_cli: INSTALLED, claude_app: MISSING } },
        configure_target: { reject: { kind: 'no_key', message: 'Nenhuma chave guardada.' } },
      },
      'claude_cli',
    );
    try {
      await page.getByRole('button', { name: 'Configurar' }).click();
      await waitPhase(page, 'error');
      const texts = await paneTexts(page);
      assert.deepEqual(
        [texts.title, texts.banner],
        ['Não consegui configurar o Claude Code', 'Não encontrei a chave Quorvane neste computador. Crie a conta ou cole a chave para continuar.'],
      );
      assert.deepEqual(texts.buttons, ['Voltar', 'Copiar detalhes', 'Seguir o guia manual', 'Já tenho uma chave', 'Pegar uma chave']);
      assert.equal(await page.locator('.details__pre').textContent(), 'no_key\nNenhuma chave guardada.');
      assert.ok(consoleLines.includes('Falha em configure (claude_cli): no_key'));

      await setRule(page, 'detect_target', { reject: 'falha de comunicação com o aplicativo: 500' });
      await page.getByRole('button', { name: 'Voltar' }).click();
      await page.waitForSelector('.screen--home');
      await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_cli' }));
      await waitPhase(page, 'error');
      assert.equal((await paneTexts(page)).title, 'Não consegui verificar o Claude Code');
      await setRule(page, 'detect_target', { perTarget: { claude_cli: MISSING, claude_app: MISSING } });
      await page.getByRole('button', { name: 'Tentar de novo' }).click();
      await waitPhase(page, 'missing');
    } finally {
      await context.close();
    }
  });

  test('every pane speaks the chosen language', async () => {
    for (const [language, title, button] of [
      ['en', 'Claude Code is not installed', 'Install and set up'],
      ['es', 'Claude Code no está instalado', 'Instalar y configurar'],
    ]) {
      const { page, context } = await openTool({ detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } } }, 'claude_cli', {
        language,
      });
      try {
        await waitPhase(page, 'missing');
        const texts = await paneTexts(page);
        assert.deepEqual([texts.title, texts.buttons.at(-1)], [title, button]);
      } finally {
        await context.close();
      }
    }
  });
});
