// Takes the home screen's screenshots in WebKitGTK for docs/screenshots/, in pt-BR and en, with
// the same answers as the Chromium ones.
// Usage: node tests/page/browser/webkit-screenshots.mjs [output folder]
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startWebKit } from './webkit.mjs';

const out = process.argv[2] ?? fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));
const webkit = await startWebKit({
  key_status: { status: 'ok', key_masked: 'sk-****7f3a' },
  detect_target: {
    perTarget: {
      claude_cli: { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null },
      claude_app: { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null },
    },
  },
});
try {
  await mkdir(out, { recursive: true });
  for (const language of ['pt-BR', 'en']) {
    await webkit.open(language);
    await webkit.waitFor('return !!document.querySelector(".keystrip__value") && !document.querySelector(".card .btn:disabled");');
    const file = join(out, `home-webkit-${language}.png`);
    await writeFile(file, await webkit.screenshot());
    console.log(file);
  }
} finally {
  await webkit.close();
}
