// Takes the home screen's screenshots in Chromium for docs/screenshots/, in pt-BR and en.
// Usage: node tests/page/browser/screenshots.mjs [output folder]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, openPage } from './harness.mjs';

const out = process.argv[2] ?? fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));
const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****7f3a' } },
  detect_target: {
    perTarget: {
      claude_cli: { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null },
      claude_app: { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null },
    },
  },
};

await mkdir(out, { recursive: true });
const browser = await launch();
try {
  for (const language of ['pt-BR', 'en']) {
    const { page, context } = await openPage(browser, { script, language, reducedMotion: 'reduce' });
    await page.waitForSelector('.keystrip__value');
    await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
    const file = join(out, `home-chromium-${language}.png`);
    await page.screenshot({ path: file });
    console.log(file);
    await context.close();
  }
} finally {
  await browser.close();
}
