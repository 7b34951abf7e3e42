// Takes the screenshots of the blocks after the configuration for docs/screenshots/, in Chromium
// at the window's first size: Claude Code's project folder and first questions, the desktop app's
// waiting restart with Git for Windows missing, and the support summary copied from home.
// Usage: node tests/page/browser/working-screenshots.mjs [output folder]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, openPage } from './harness.mjs';

const out = process.argv[2] ?? fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));
const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null };
const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****7f3a' } },
  detect_target: { perTarget: { claude_cli: OURS, claude_app: OURS } },
  project_folders: { resolve: { recent: [], opened: false, documents: 'C:\\Users\\ana\\Documents' } },
  detect_git: { resolve: { installed: false, found_by: null, program: null, version: null } },
  restart_status: { resolve: { pending: true } },
  support_summary: { resolve: { text: 'resumo', brief: 'curto' } },
};

/** Scrolls the pane's body to `selector`, so the picture shows the block. */
const show = (page, selector) => page.evaluate((s) => document.querySelector(s)?.scrollIntoView({ block: 'start' }), selector);

await mkdir(out, { recursive: true });
const browser = await launch();
try {
  for (const language of ['pt-BR', 'en']) {
    const { page, context } = await openPage(browser, { script, language, reducedMotion: 'reduce' });
    await page.waitForSelector('.card[data-target="claude_cli"] .card__link');
    await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_cli' }));
    await page.waitForSelector('.working--git');
    await show(page, '.working--folder');
    let file = join(out, `working-claude-code-folder-${language}.png`);
    await page.screenshot({ path: file });
    console.log(file);

    await page.evaluate(() => window.__qvPage.ctx.store.goHome());
    await page.waitForSelector('.screen--home');
    await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_app' }));
    await page.waitForSelector('.working--restart');
    await page.waitForSelector('.working--git');
    await show(page, '.working--restart');
    file = join(out, `working-claude-desktop-restart-${language}.png`);
    await page.screenshot({ path: file });
    console.log(file);

    await page.evaluate(() => {
      window.__qvPage.ctx.services.writeClipboard = async () => {};
      window.__qvPage.ctx.store.goHome();
    });
    await page.waitForSelector('.screen--home');
    await page.locator('.working__support .btn').click();
    await page.waitForFunction(() => document.querySelector('.working__support .btn')?.textContent?.startsWith('Cop'));
    await show(page, '.contact');
    file = join(out, `working-home-support-${language}.png`);
    await page.screenshot({ path: file });
    console.log(file);
    await context.close();
  }
} finally {
  await browser.close();
}
