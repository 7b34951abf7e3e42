// Takes the screenshots of the panes a newcomer meets for docs/screenshots/, at the window's first
// size (960 × 600) and its smallest (800 × 520): a tool without a key after the sign-up page
// opened and home after it, a refused key, the done pane after a configuration made again, the configured pane, and
// what an uninstallation left behind.
// Usage: node tests/page/browser/newcomer-screenshots.mjs [output folder]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, nextFrames, openPage } from './harness.mjs';

const out = process.argv[2] ?? fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));
const LIBRARY = 'C:\\Users\\ana.beatriz.souza\\AppData\\Local\\Claude-3p\\configLibrary';
const NEW_ENTRY = `${LIBRARY}\\5f0c2a71-9d4e-4b8a-a1c3-2e7f9b6d4c10.json`;
const OLD_ENTRY = `${LIBRARY}\\d434d70c-1b2a-4c3d-9e8f-0a1b2c3d4e5f.json`;
const RECONFIGURED = {
  restart_required: false,
  files: [NEW_ENTRY, `${LIBRARY}\\_meta.json`, OLD_ENTRY],
  deleted: [OLD_ENTRY],
  backups: [`${LIBRARY}\\_meta.json.bak-20270104-220000`],
  warnings: [],
};
const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null };
const INSTALLED = { ...OURS, configuration: 'none', disk_key_masked: null };
const MISSING = { ...INSTALLED, install: 'not_installed' };
const HOME = 'C:\\Users\\ana.beatriz.souza';
const LEFTOVERS = [`${HOME}\\.claude`, `${HOME}\\.claude.json`];

const t = (page, key) => page.evaluate((k) => window.__qvPage.t(k), key);
const tool = (page, id) => page.evaluate((target) => window.__qvPage.navigate({ name: 'tool', id: target }), id);

const CLI_REPORT = {
  ...RECONFIGURED,
  files: [`${HOME}\\.claude\\settings.json`],
  deleted: [],
  backups: [`${HOME}\\.claude\\settings.json.bak-20270104-220000`],
};

/** Each shot: its name, languages, key status, what detection answers and how to reach it. */
// prettier-ignore
const SHOTS = [
  ['keyless-signup-opened', ['pt-BR', 'en'], 'none', { claude_cli: INSTALLED, claude_app: MISSING }, async (page) => {
    await tool(page, 'claude_cli');
    await page.waitForSelector('.detail[data-phase="ready"]');
    await page.locator('.pane__foot .btn--primary').click();
    await page.waitForSelector('.signup-notice');
  }],
  ['home-signup-opened', ['pt-BR', 'es'], 'none', { claude_cli: INSTALLED, claude_app: MISSING }, async (page) => {
    await page.locator('.card--account .btn--primary').click();
    await page.waitForSelector('.home .signup-notice');
  }],
  ['paste-refused', ['pt-BR', 'es'], 'none', { claude_cli: MISSING, claude_app: MISSING }, async (page) => {
    await page.evaluate(() => window.__qvPage.navigate({ name: 'paste', origin: null }));
    await page.fill('#paste-key-input', 'sk-wrong-1234567890');
    await page.locator('.pane__foot .btn--primary').click();
    await page.waitForSelector('.paste__refused');
  }],
  ['claude-desktop-reconfigured', ['pt-BR', 'es'], 'ok', { claude_cli: MISSING, claude_app: OURS }, async (page) => {
    await tool(page, 'claude_app');
    await page.waitForSelector('.detail[data-phase="configured"]');
    await page.getByRole('button', { name: await t(page, 'flow.reconfigure') }).click();
    await page.waitForSelector('.detail[data-phase="done"]');
  }],
  ['claude-code-done-terminal', ['pt-BR', 'es'], 'ok', { claude_cli: INSTALLED, claude_app: MISSING }, async (page) => {
    await tool(page, 'claude_cli');
    await page.waitForSelector('.detail[data-phase="ready"]');
    await page.locator('.pane__foot .btn--primary').click();
    await page.waitForSelector('.detail[data-phase="done"]');
    await page.locator('.next summary').click();
  }],
  ['claude-code-configured', ['pt-BR', 'es'], 'ok', { claude_cli: OURS, claude_app: MISSING }, async (page) => {
    await tool(page, 'claude_cli');
    await page.waitForSelector('.detail[data-phase="configured"]');
  }],
  ['claude-code-uninstalled', ['pt-BR', 'en'], 'ok', { claude_cli: INSTALLED, claude_app: MISSING }, async (page) => {
    await tool(page, 'claude_cli');
    await page.waitForSelector('.detail[data-phase="ready"]');
    await page.locator('.pane__foot .linkbtn').click();
    await page.getByRole('dialog').locator('button').last().click();
    await page.waitForSelector('.detail[data-phase="uninstalled"]');
  }],
];
const SIZES = [
  [960, 600],
  [800, 520],
];

await mkdir(out, { recursive: true });
const browser = await launch();
try {
  for (const [name, languages, status, detected, reach] of SHOTS) {
    for (const language of languages) {
      for (const [width, height] of SIZES) {
        const script = {
          key_status: { resolve: { status, key_masked: status === 'none' ? null : 'sk-****7f3a' } },
          detect_target: { perTarget: detected },
          configure_target: { resolve: name.startsWith('claude-desktop') ? RECONFIGURED : CLI_REPORT },
          probe_key: { resolve: { verdict: 'accepted' } },
          probe_candidate_key: { resolve: { status: 'rejected' } },
          uninstall_target: { resolve: { status: 'uninstalled', warnings: [], leftovers: LEFTOVERS } },
          __open_url: { resolve: null },
        };
        const { page, context } = await openPage(browser, { script, language, reducedMotion: 'reduce' });
        await page.setViewportSize({ width, height });
        await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
        await reach(page);
        await nextFrames(page);
        const file = join(out, `newcomer-${name}-${language}-${width}x${height}.png`);
        await page.screenshot({ path: file });
        console.log(file);
        await context.close();
      }
    }
  }
} finally {
  await browser.close();
}
