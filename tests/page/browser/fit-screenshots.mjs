// Takes the screenshots of the window at its smallest size (800 × 520) for docs/screenshots/:
// the panes whose actions used to fall out of view, and home with a keyless card.
// Usage: node tests/page/browser/fit-screenshots.mjs [output folder]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, nextFrames, openPage } from './harness.mjs';

const out = process.argv[2] ?? fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));
const HOME = 'C:\\Users\\ana.beatriz.souza\\AppData\\Roaming\\Claude-3p\\configLibrary';
const FILES = [`${HOME}\\5f0c2a71-9d4e-4b8a-a1c3-2e7f9b6d4c10.json`, `${HOME}\\_meta.json`];
const REPORT = { restart_required: false, changed: true, files: FILES, backups: FILES.map((f) => `${f}.bak-20261214-093000`), warnings: [] };
const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null };
const INSTALLED = { ...OURS, configuration: 'none', disk_key_masked: null };
const MISSING = { ...INSTALLED, install: 'not_installed' };

/** Each shot: its file, language, key status, what detection answers and how to reach it. */
// prettier-ignore
const SHOTS = [
  ['min-claude-desktop-done', 'pt-BR', 'ok', { claude_cli: OURS, claude_app: INSTALLED }, async (page) => {
    await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_app' }));
    await page.getByRole('button', { name: 'Configurar', exact: true }).click();
    await page.waitForSelector('.detail[data-phase="done"]');
  }],
  ['min-claude-code-done-terminal', 'es', 'ok', { claude_cli: INSTALLED, claude_app: MISSING }, async (page) => {
    await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_cli' }));
    await page.getByRole('button', { name: 'Configurar', exact: true }).click();
    await page.waitForSelector('.detail[data-phase="done"]');
    await page.locator('.next summary').click();
  }],
  ['min-remove-done', 'pt-BR', 'ok', { claude_cli: MISSING, claude_app: OURS }, async (page) => {
    await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_app' }));
    await page.getByRole('button', { name: 'Remover o Quorvane' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Remover' }).click();
    await page.waitForSelector('.detail[data-phase="removed"]');
  }],
  ['min-account', 'en', 'ok', { claude_cli: OURS, claude_app: OURS }, async (page) => {
    await page.evaluate(() => window.__qvPage.navigate({ name: 'account' }));
    await page.getByRole('button', { name: 'Sign out of this account' }).waitFor();
  }],
  ['min-sign-out', 'pt-BR', 'ok', { claude_cli: OURS, claude_app: OURS }, async (page) => {
    await page.evaluate(() => window.__qvPage.navigate({ name: 'account' }));
    await page.getByRole('button', { name: 'Sair desta conta' }).click();
    await page.getByRole('heading', { name: 'Sair desta conta?' }).waitFor();
  }],
  ['min-home-no-key', 'pt-BR', 'none', { claude_cli: MISSING, claude_app: INSTALLED }, async (page) => {
    await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
  }],
];

await mkdir(out, { recursive: true });
const browser = await launch();
try {
  for (const [name, language, status, detected, reach] of SHOTS) {
    const script = {
      key_status: { resolve: { status, key_masked: status === 'none' ? null : 'sk-****7f3a' } },
      detect_target: { perTarget: detected },
      probe_disk_key: { resolve: { status: 'ok', key_masked: 'sk-****7f3a' } },
      configure_target: { resolve: REPORT },
      unconfigure_target: { resolve: REPORT },
      probe_key: { resolve: { verdict: 'accepted' } },
    };
    const { page, context } = await openPage(browser, { script, language, reducedMotion: 'reduce' });
    await page.setViewportSize({ width: 800, height: 520 });
    await page.waitForFunction(() => !document.querySelector('.card .btn:disabled') || document.querySelector('.detail'));
    await reach(page);
    await nextFrames(page);
    const file = join(out, `${name}-${language}.png`);
    await page.screenshot({ path: file });
    console.log(file);
    await context.close();
  }
} finally {
  await browser.close();
}
