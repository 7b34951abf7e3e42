// Home and every pane of both tools' flows and of the account screen, at the window's smallest
// size and at its first size, in the three languages, with scrollbars that take no room and with
// classic ones: what the user can press next is always in view, and nothing scrolls sideways.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { problemsNow } from './fit-checks.mjs';
import { SCROLLBARS, emit, launch, nextFrames, openPage, release, setRule, setScrollbarWidth, settleAnimations } from './harness.mjs';

const SIZES = [
  [800, 520],
  [960, 600],
];
const LANGUAGES = ['pt-BR', 'en', 'es'];

const MISSING = { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const INSTALLED = { install: 'installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const OTHER = { ...INSTALLED, configuration: 'other' };
const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****abcd', incomplete_reason: null };
const OTHER_KEY = { ...OURS, configuration: 'vantrel_other_key', disk_key_masked: 'sk-****zzzz' };
const INCOMPLETE = { ...OURS, configuration: 'vantrel_incomplete', incomplete_reason: 'missing_api_key' };
const KEY_OK = { resolve: { status: 'ok', key_masked: 'sk-****abcd' } };

// Paths as long as a Windows profile makes them: a long user name and a GUID.
const HOME = 'C:\\Users\\ana.beatriz.souza.de.oliveira\\AppData\\Roaming';
const ENTRY = `${HOME}\\Claude-3p\\configLibrary\\5f0c2a71-9d4e-4b8a-a1c3-2e7f9b6d4c10.json`;
const FILES = [ENTRY, `${HOME}\\Claude-3p\\configLibrary\\_meta.json`];
const BACKUPS = FILES.map((path) => `${path}.bak-20261214-093000`);
const REPORT = {
  restart_required: false,
  files: FILES,
  backups: BACKUPS,
  warnings: ['Usei a configuração embutida: o documento remoto não respondeu.'],
};
const REMOVED = { restart_required: false, changed: true, files: FILES, backups: BACKUPS, warnings: [] };

// The entry slide done (it moves the screen sideways for a moment) and the scroll sign updated.
const settle = async (page) => {
  await settleAnimations(page);
  await nextFrames(page);
};

/** Checks the screen in the three languages, with each kind of scrollbar, at both sizes; leaves it in Portuguese. */
async function checkEverywhere(page, label) {
  for (const language of LANGUAGES) {
    await page.selectOption('.topbar select', language);
    for (const [scrollbars, barWidth] of Object.entries(SCROLLBARS)) {
      assert.equal(await setScrollbarWidth(page, barWidth), barWidth, `${scrollbars} scrollbars take their room`);
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        await settle(page);
        assert.deepEqual(await page.evaluate(problemsNow), [], `${label}, ${language}, ${scrollbars} scrollbars, ${width}×${height}`);
      }
    }
  }
  await page.selectOption('.topbar select', 'pt-BR');
}

const waitPhase = (page, phase) => page.waitForSelector(`.detail[data-phase="${phase}"]`);
/** Goes home, then to `route` unless it is null. */
const goTo = (page, route) =>
  page.evaluate((r) => {
    window.__qvPage.ctx.store.goHome();
    if (r) window.__qvPage.navigate(r);
  }, route);
const detectAs = (page, id, report) => setRule(page, 'detect_target', { perTarget: { claude_cli: MISSING, claude_app: MISSING, [id]: report } });
const setAccount = (page, status) =>
  page.evaluate((s) => {
    const masked = s === 'none' ? null : 'sk-****abcd';
    window.__qvPage.ctx.store.set({ account: { status: s, masked, checkedAt: Date.now() } });
  }, status);
const openDisclosures = (page) => page.evaluate(() => document.querySelectorAll('.detail__pane details').forEach((d) => (d.open = true)));

let browser;
before(async () => {
  // Drawn, so that each check can give them the room classic ones take, or none.
  browser = await launch({ scrollbars: 'drawn' });
});
after(async () => {
  await browser?.close();
});

for (const id of ['claude_cli', 'claude_app']) {
  describe(`every pane of ${id} keeps its actions in view`, () => {
    test('the configure journey, its outcomes and its errors', async () => {
      const { page, context, consoleLines } = await openPage(browser, {
        script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING } }, install_target: 'hold' },
      });
      try {
        await goTo(page, { name: 'tool', id });
        await waitPhase(page, 'missing');
        await checkEverywhere(page, 'missing');

        await setRule(page, 'configure_target', 'hold');
        await page.getByRole('button', { name: 'Instalar e configurar' }).click();
        await waitPhase(page, 'installing');
        await emit(page, 'setup-progress', { target: id, step: 'installing', message: 'Baixando o instalador oficial…', elapsed_secs: 65 });
        await checkEverywhere(page, 'installing');
        await release(page, 'install_target', { resolve: { status: 'installed' } });
        await waitPhase(page, 'configuring');
        await checkEverywhere(page, 'configuring');
        await setRule(page, 'probe_key', 'hold');
        await detectAs(page, id, OURS);
        await release(page, 'configure_target', { resolve: REPORT });
        await waitPhase(page, 'testing');
        await checkEverywhere(page, 'testing');
        await release(page, 'probe_key', { resolve: { verdict: 'accepted' } });
        await waitPhase(page, 'done');
        await openDisclosures(page);
        await checkEverywhere(page, 'done, every disclosure open');

        await setRule(page, 'probe_key', { resolve: { verdict: 'unknown' } });
        await page.getByRole('button', { name: 'Testar de novo' }).click();
        await waitPhase(page, 'untested');
        await checkEverywhere(page, 'untested');
        await setRule(page, 'open_target', { reject: { kind: 'launch_failed', message: 'O Windows não abriu o programa. '.repeat(8) } });
        await page.getByRole('button', { name: 'Abrir', exact: true }).click();
        await waitPhase(page, 'open_error');
        await openDisclosures(page);
        await checkEverywhere(page, 'open error');

        await setRule(page, 'probe_key', { resolve: { verdict: 'trial_ended' } });
        await goTo(page, { name: 'tool', id });
        await waitPhase(page, 'configured');
        await checkEverywhere(page, 'configured');
        await page.getByRole('button', { name: 'Testar de novo' }).click();
        await waitPhase(page, 'trial_ended');
        await checkEverywhere(page, 'trial ended');

        // The test above turned the account; the key is taken as working again.
        await setAccount(page, 'ok');
        await setRule(page, 'probe_key', { resolve: { verdict: 'rejected' } });
        await goTo(page, { name: 'tool', id });
        await page.getByRole('button', { name: 'Testar de novo' }).click();
        await waitPhase(page, 'error');
        await checkEverywhere(page, 'key rejected');

        await setAccount(page, 'ok');
        for (const [label, report] of [
          ['ready', INSTALLED],
          ['other', OTHER],
          ['other_key', OTHER_KEY],
          ['incomplete', INCOMPLETE],
        ]) {
          await detectAs(page, id, report);
          await goTo(page, { name: 'tool', id });
          await waitPhase(page, label);
          await checkEverywhere(page, label);
        }

        await setRule(page, 'configure_target', { reject: { kind: 'no_key', message: 'sem chave' } });
        await page.getByRole('button', { name: 'Consertar' }).click();
        await waitPhase(page, 'error');
        await checkEverywhere(page, 'error without a key');
        await setRule(page, 'install_target', { reject: { kind: 'install_failed', message: `Falhou. Log: ${HOME}\\Temp\\quorvane-install-1.log ` } });
        await detectAs(page, id, MISSING);
        await goTo(page, { name: 'tool', id });
        await page.getByRole('button', { name: 'Instalar e configurar' }).click();
        await waitPhase(page, 'error');
        await openDisclosures(page);
        await checkEverywhere(page, 'install error, details open');

        // Without a stored key, the key written in the tool is checked: it stopped working.
        for (const status of ['trial_ended', 'rejected']) {
          await setRule(page, 'probe_disk_key', { resolve: { status, key_masked: 'sk-****abcd' } });
          await setAccount(page, 'none');
          await page.evaluate((target) => {
            const { store } = window.__qvPage.ctx;
            store.setFor('diskKey', target, { verdict: 'unknown', masked: null, checkedAt: null });
          }, id);
          await detectAs(page, id, OURS);
          await goTo(page, { name: 'tool', id });
          await page.waitForSelector('.detail[data-phase="configured"] .banner--warn');
          await checkEverywhere(page, `configured, written key ${status}`);
        }
        assert.deepEqual(
          consoleLines.filter((line) => !line.startsWith('Falha')),
          [],
        );
      } finally {
        await context.close();
      }
    });

    test('removal and uninstallation, their outcomes and their errors', async () => {
      const { page, context } = await openPage(browser, {
        script: {
          key_status: KEY_OK,
          detect_target: { perTarget: { claude_cli: MISSING, claude_app: MISSING, [id]: OURS } },
          unconfigure_target: 'hold',
          uninstall_target: 'hold',
          restart_target: { resolve: [] },
        },
      });
      try {
        await goTo(page, { name: 'tool', id });
        await waitPhase(page, 'configured');
        await page.getByRole('button', { name: 'Remover o Quorvane' }).click();
        await page.getByRole('dialog').getByRole('button', { name: 'Remover' }).click();
        await waitPhase(page, 'removing');
        await checkEverywhere(page, 'removing');
        await release(page, 'unconfigure_target', { resolve: REMOVED });
        await waitPhase(page, 'removed');
        await checkEverywhere(page, 'removed');

        await goTo(page, { name: 'tool', id });
        await waitPhase(page, 'configured');
        await page.getByRole('button', { name: /^Desinstalar o/ }).click();
        await page.getByRole('dialog').getByRole('button', { name: 'Desinstalar' }).click();
        await waitPhase(page, 'uninstalling');
        await release(page, 'unconfigure_target', { resolve: REMOVED });
        await checkEverywhere(page, 'uninstalling');
        await detectAs(page, id, MISSING);
        await release(page, 'uninstall_target', { resolve: { status: 'uninstalled', leftovers: [`${HOME}\\Claude`, ENTRY, BACKUPS[0]] } });
        await waitPhase(page, 'uninstalled');
        await checkEverywhere(page, 'uninstalled');

        for (const kind of ['in_use', 'needs_admin', 'uninstall_failed']) {
          await setRule(page, 'uninstall_target', { reject: { kind, message: 'O desinstalador saiu com 1603.', leftovers: [ENTRY, BACKUPS[1]] } });
          await detectAs(page, id, INSTALLED);
          await goTo(page, { name: 'tool', id });
          await waitPhase(page, 'ready');
          await page.getByRole('button', { name: /^Desinstalar o/ }).click();
          await page.getByRole('dialog').getByRole('button', { name: 'Desinstalar' }).click();
          await waitPhase(page, 'error');
          await checkEverywhere(page, `uninstall error ${kind}`);
        }
      } finally {
        await context.close();
      }
    });
  });
}

describe('every pane of the account and key screens keeps its actions in view', () => {
  test('each status with two tools configured, the removal from every tool, signing out, a key pasted and ready', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: KEY_OK,
        detect_target: { perTarget: { claude_cli: OURS, claude_app: OURS } },
        probe_disk_key: { resolve: { status: 'ok', key_masked: 'sk-****abcd' } },
        unconfigure_target: 'hold',
        sign_out: { reject: { kind: 'keystore', message: 'O Gerenciador de Credenciais não respondeu.' } },
      },
    });
    try {
      await page.waitForFunction(() => document.querySelector('.card[data-target="claude_app"] .card__status')?.textContent !== 'Verificando…');
      await goTo(page, { name: 'account' });
      await page.waitForSelector('.detail__pane .pane__title');
      for (const status of ['ok', 'trial_ended', 'rejected', 'offline', 'none', 'unreadable', 'checking']) {
        await setAccount(page, status);
        await checkEverywhere(page, `account ${status}`);
      }
      await setAccount(page, 'ok');

      await page.getByRole('button', { name: 'Sair desta conta' }).click();
      await checkEverywhere(page, 'sign-out question');
      await page.getByRole('button', { name: 'Sair desta conta' }).click();
      await page.waitForSelector('.banner--error');
      await checkEverywhere(page, 'sign-out error');
      await page.getByRole('button', { name: 'Voltar' }).click();

      await page.getByRole('button', { name: /de tudo$/ }).click();
      await page.getByRole('dialog').getByRole('button', { name: 'Remover de todas' }).click();
      await page.waitForSelector('.removal__row--removing');
      await checkEverywhere(page, 'removing from every tool');
      await release(page, 'unconfigure_target', { reject: { kind: 'in_use', message: `Arquivo em uso: ${ENTRY}` } });
      await release(page, 'unconfigure_target', { resolve: REMOVED });
      await page.getByRole('button', { name: 'Voltar' }).waitFor();
      await checkEverywhere(page, 'removal summary');

      await goTo(page, { name: 'paste', origin: 'claude_app' });
      await page.waitForSelector('#paste-key-input');
      await checkEverywhere(page, 'paste');
      await setRule(page, 'detect_target', { perTarget: { claude_cli: OTHER_KEY, claude_app: OTHER_KEY } });
      await goTo(page, { name: 'key_ready', origin: 'claude_app', masked: 'sk-****abcd', untested: true });
      await page.waitForSelector('.rekey');
      await checkEverywhere(page, 'key ready, two tools on the old key');
    } finally {
      await context.close();
    }
  });
});

describe('changing screens', () => {
  // Each: where the change starts and where it goes.
  const CHANGES = [
    ['home', { name: 'tool', id: 'claude_cli' }],
    ['home', { name: 'tool', id: 'claude_app' }],
    ['home', { name: 'account' }],
    ['home', { name: 'paste', origin: null }],
    [{ name: 'tool', id: 'claude_app' }, 'home'],
    [{ name: 'account' }, 'home'],
  ];
  test('the entering screen slides in without a sideways scrollbar on the window', async () => {
    const { page, context } = await openPage(browser, {
      script: { key_status: KEY_OK, detect_target: { perTarget: { claude_cli: MISSING, claude_app: INSTALLED } } },
    });
    try {
      assert.equal(await setScrollbarWidth(page, SCROLLBARS.classic), SCROLLBARS.classic);
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        for (const [from, to] of CHANGES) {
          await goTo(page, from === 'home' ? null : from);
          await settle(page);
          // Every frame from the change until the slide has ended: how much wider than the
          // window the page is, and how much of the window's height it keeps.
          const seen = await page.evaluate(async (route) => {
            const root = document.documentElement;
            const frames = [];
            let running = true;
            const frame = () => {
              frames.push({ wider: root.scrollWidth - root.clientWidth, height: root.clientHeight });
              if (running) requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
            if (route === 'home') window.__qvPage.ctx.store.goHome();
            else window.__qvPage.navigate(route);
            const slides = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
            await Promise.all(slides.map((a) => a.finished.catch(() => {})));
            running = false;
            return { slid: slides.length > 0, frames: frames.filter((f) => f.wider > 0 || f.height !== innerHeight) };
          }, to);
          assert.deepEqual(seen, { slid: true, frames: [] }, `${JSON.stringify(from)} to ${JSON.stringify(to)}, ${width}×${height}`);
        }
      }
    } finally {
      await context.close();
    }
  });
});

describe('a scroll area that starts scrolling', () => {
  // Each: the screen, how to reach it from home, the scroll area and what is measured in it.
  const AREAS = [
    ['home', null, '.home', '.grid'],
    ['the done pane', { name: 'tool', id: 'claude_app', press: 'Configurar' }, '.pane__scroll', '.pane__scroll > :first-child'],
    ['the account pane', { name: 'account' }, '.pane__scroll', '.pane__scroll > :first-child'],
  ];
  for (const [label, route, area, content] of AREAS) {
    test(`keeps the width of its content with classic scrollbars: ${label}`, async () => {
      const { page, context } = await openPage(browser, {
        script: {
          key_status: KEY_OK,
          detect_target: { perTarget: { claude_cli: OURS, claude_app: INSTALLED } },
          configure_target: { resolve: REPORT },
          probe_key: { resolve: { verdict: 'accepted' } },
        },
      });
      try {
        assert.equal(await setScrollbarWidth(page, SCROLLBARS.classic), SCROLLBARS.classic);
        // Large enough that nothing scrolls until more comes below.
        await page.setViewportSize({ width: 1280, height: 900 });
        if (route) {
          const { press, ...to } = route;
          await goTo(page, to);
          if (press) await page.getByRole('button', { name: press, exact: true }).click();
          await page.waitForSelector('.detail__pane .pane__title');
        }
        await settle(page);
        const measure = () =>
          page.evaluate(
            ([a, c]) => {
              const el = document.querySelector(a);
              return { scrolls: el.scrollHeight > el.clientHeight, width: document.querySelector(c).getBoundingClientRect().width };
            },
            [area, content],
          );
        const before = await measure();
        assert.equal(before.scrolls, false, 'nothing to scroll yet');
        // More content below the fold, as a notice or an opened disclosure brings.
        await page.evaluate((a) => document.querySelector(a).append(Object.assign(document.createElement('div'), { style: 'height: 2000px' })), area);
        await settle(page);
        assert.deepEqual(await measure(), { scrolls: true, width: before.width });
      } finally {
        await context.close();
      }
    });
  }
});

describe('the home screen', () => {
  // Each: what it shows, the key's status, what detection answers and a notice above the cards.
  const HOMES = [
    ['no key, the sign-out notice', 'none', { claude_cli: MISSING, claude_app: INSTALLED }, { key: 'signOut.notice.kept', params: { n: 2 } }],
    ['a working key, both tools configured', 'ok', { claude_cli: OURS, claude_app: OURS }, null],
    ['the trial ended, one tool configured by someone else', 'trial_ended', { claude_cli: OTHER, claude_app: OURS }, null],
  ];
  for (const [label, status, detected, notice] of HOMES) {
    test(`keeps every card and action in view sideways and shows when more lies below: ${label}`, async () => {
      const { page, context } = await openPage(browser, {
        script: { key_status: { resolve: { status, key_masked: status === 'none' ? null : 'sk-****abcd' } }, detect_target: { perTarget: detected } },
      });
      try {
        await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
        await page.evaluate((n) => window.__qvPage.ctx.store.set({ homeNotice: n }), notice);
        await checkEverywhere(page, label);
      } finally {
        await context.close();
      }
    });
  }

  test('the sign-out notice pushes the help below the fold at the smallest size, until scrolled to', async () => {
    const { page, context } = await openPage(browser, {
      script: {
        key_status: { resolve: { status: 'none', key_masked: null } },
        detect_target: { perTarget: { claude_cli: MISSING, claude_app: INSTALLED } },
      },
    });
    try {
      await page.evaluate(() => window.__qvPage.ctx.store.set({ homeNotice: { key: 'signOut.notice.kept', params: { n: 2 } } }));
      for (const barWidth of Object.values(SCROLLBARS)) {
        assert.equal(await setScrollbarWidth(page, barWidth), barWidth);
        await page.setViewportSize({ width: 800, height: 520 });
        await page.locator('.home').evaluate((home) => home.scrollTo(0, 0));
        await settle(page);
        assert.equal(
          await page.evaluate(() => document.querySelector('.home').hasAttribute('data-more')),
          true,
          `the help lies below, scrollbars ${barWidth} px`,
        );
        await page.locator('.home').evaluate((home) => home.scrollTo(0, home.scrollHeight));
        await settle(page);
        assert.equal(
          await page.evaluate(() => document.querySelector('.home').hasAttribute('data-more')),
          false,
          `scrolled to the end, scrollbars ${barWidth} px`,
        );
      }
    } finally {
      await context.close();
    }
  });
});
