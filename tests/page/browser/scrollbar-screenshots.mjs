// Takes screenshots of the window at its smallest size (800 × 520) with classic scrollbars, as
// WebView2 draws them (17 px): home, home halfway through its entry slide, and a tool's pane
// whose body scrolls.
// Usage: node tests/page/browser/scrollbar-screenshots.mjs [output folder]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { SCROLLBARS, launch, nextFrames, openPage, setScrollbarWidth, settleAnimations } from './harness.mjs';

const out = process.argv[2] ?? fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));
const HOME = 'C:\\Users\\ana.beatriz.souza\\AppData\\Roaming\\Claude-3p\\configLibrary';
const FILES = [`${HOME}\\5f0c2a71-9d4e-4b8a-a1c3-2e7f9b6d4c10.json`, `${HOME}\\_meta.json`];
const REPORT = { restart_required: false, files: FILES, backups: FILES.map((f) => `${f}.bak-20261214-093000`), warnings: [] };
const INSTALLED = { install: 'installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const OURS = { ...INSTALLED, configuration: 'vantrel', disk_key_masked: 'sk-****7f3a' };

/** Each shot: its file, language and how to reach it from home. */
const SHOTS = [
  ['classic-home', 'pt-BR', async () => {}],
  [
    'classic-home-entering',
    'en',
    async (page) => {
      // The entry slide held a quarter of the way through.
      await page.evaluate(async () => {
        window.__qvPage.navigate({ name: 'account' });
        window.__qvPage.ctx.store.goHome();
        await new Promise((done) => requestAnimationFrame(done));
        for (const a of document.getAnimations()) {
          a.pause();
          a.currentTime = 50;
        }
      });
    },
  ],
  [
    'classic-claude-desktop-done',
    'es',
    async (page) => {
      await page.evaluate(() => window.__qvPage.navigate({ name: 'tool', id: 'claude_app' }));
      await page.locator('.pane__foot .btn--primary').click();
      await page.waitForSelector('.detail[data-phase="done"]');
      await page.evaluate(() => document.querySelectorAll('.detail__pane details').forEach((d) => (d.open = true)));
    },
  ],
];

await mkdir(out, { recursive: true });
const browser = await launch({ scrollbars: 'drawn' });
try {
  for (const [name, language, reach] of SHOTS) {
    const script = {
      key_status: { resolve: { status: 'ok', key_masked: 'sk-****7f3a' } },
      detect_target: { perTarget: { claude_cli: OURS, claude_app: INSTALLED } },
      configure_target: { resolve: REPORT },
      probe_key: { resolve: { verdict: 'accepted' } },
    };
    const { page, context } = await openPage(browser, { script, language });
    await setScrollbarWidth(page, SCROLLBARS.classic);
    await page.setViewportSize({ width: 800, height: 520 });
    await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
    await settleAnimations(page);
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
