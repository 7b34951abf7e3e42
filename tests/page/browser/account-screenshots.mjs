// Takes screenshots of the account, removal, sign-out, paste and key-ready panes in Chromium for
// docs/screenshots/. Usage: node tests/page/browser/account-screenshots.mjs [output folder]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, openPage, release } from './harness.mjs';

const out = process.argv[2] ?? fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));
const ours = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null };
const older = { install: 'installed', configuration: 'vantrel_other_key', disk_key_masked: 'sk-****old1', incomplete_reason: null };
const script = {
  key_status: { resolve: { status: 'ok', key_masked: 'sk-****7f3a' } },
  detect_target: { perTarget: { claude_cli: ours, claude_app: ours } },
  probe_disk_key: { resolve: { status: 'ok', key_masked: 'sk-****old1' } },
  unconfigure_target: 'hold',
  probe_candidate_key: { resolve: { status: 'ok' } },
  store_api_key: { resolve: 'sk-****7f3a' },
};

/** @param {import('playwright-core').Page} page @param {string} name */
async function shot(page, name) {
  const file = join(out, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(file);
}

await mkdir(out, { recursive: true });
const browser = await launch();
try {
  for (const language of ['pt-BR', 'en']) {
    const t =
      language === 'en'
        ? { remove: 'Remove Quorvane from all tools', yes: 'Remove from all', signOut: 'Sign out of this account' }
        : { remove: 'Remover o Quorvane de tudo', yes: 'Remover de todas', signOut: 'Sair desta conta' };
    let { page, context } = await openPage(browser, { script, language, reducedMotion: 'reduce' });
    await page.waitForSelector('.keystrip__value');
    await page.evaluate(() => window.__qvPage.navigate({ name: 'account' }));
    await page.waitForSelector('.detail__pane h2');
    await shot(page, `account-chromium-${language}`);
    await page.getByRole('button', { name: t.remove }).click();
    await page.getByRole('button', { name: t.yes }).click();
    await page.waitForFunction(() => window.__qvHeld.some((c) => c.command === 'unconfigure_target'));
    await release(page, 'unconfigure_target', { reject: { kind: 'io', message: 'Disco cheio' } });
    await page.waitForFunction(() => window.__qvHeld.some((c) => c.command === 'unconfigure_target'));
    await release(page, 'unconfigure_target', { resolve: { changed: true, restart_required: false } });
    await page.waitForSelector('.removal__row--failed .linkbtn:not(:disabled)');
    await shot(page, `remove-all-chromium-${language}`);
    await context.close();

    ({ page, context } = await openPage(browser, { script, language, reducedMotion: 'reduce' }));
    await page.waitForSelector('.keystrip__value');
    await page.evaluate(() => window.__qvPage.navigate({ name: 'account' }));
    await page.getByRole('button', { name: t.signOut }).click();
    await page.waitForSelector('.btn--danger');
    await shot(page, `sign-out-chromium-${language}`);
    await context.close();

    ({ page, context } = await openPage(browser, {
      script: { ...script, detect_target: { perTarget: { claude_cli: older, claude_app: ours } } },
      language,
      reducedMotion: 'reduce',
    }));
    await page.waitForSelector('.keystrip__value');
    await page.evaluate(() => window.__qvPage.navigate({ name: 'paste', origin: null }));
    await page.waitForSelector('#paste-key-input');
    await shot(page, `paste-chromium-${language}`);
    await page.locator('#paste-key-input').fill(['sk-', 'screenshot-only-', '7f3a'].join(''));
    await page.locator('#paste-key-input').press('Enter');
    await page.waitForSelector('.rekey');
    await shot(page, `key-ready-chromium-${language}`);
    await context.close();
  }
} finally {
  await browser.close();
}
