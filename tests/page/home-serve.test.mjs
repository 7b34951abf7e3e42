// The real page from the developer host in Chromium, with a sandbox profile: it starts, settles
// every card whatever the native side answers, reaches the native side for real and stays
// accessible.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { axeFindings } from './browser/harness.mjs';
import { launchChromium } from './chromium.mjs';
import { startDevServe } from './dev-serve.mjs';
import { waitUntil } from './processes.mjs';
import { makeSandbox } from './sandbox.mjs';

let sandbox;
let serve;
let browser;
before(async () => {
  sandbox = await makeSandbox();
  serve = await startDevServe({ env: sandbox.env });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await serve?.stop();
  await sandbox?.cleanup();
});

test('the embedded page starts on home, settles every card and opens the guide through the host', async () => {
  // The accessibility checker is injected as a script, which the page's content policy would block.
  const context = await browser.newContext({ viewport: { width: 960, height: 600 }, bypassCSP: true });
  const page = await context.newPage();
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  try {
    await page.goto(serve.address);
    await page.waitForSelector('.screen--home');
    assert.equal(await page.title(), 'Quorvane Setup');
    assert.equal(await page.locator('h1').innerText(), 'Use o Claude com a sua chave Quorvane');
    assert.equal(await page.locator('.grid > .card').count(), 4);
    // Whatever the native side answers (a status or an error), no card keeps waiting.
    await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
    const fontsUsed = await page.evaluate(() => document.fonts.check('800 28px Montserrat'));
    assert.equal(fontsUsed, true, 'the compiled-in Montserrat is loaded');

    await page.getByRole('button', { name: 'Ajuda' }).click();
    await waitUntil(async () => (await sandbox.openedAddresses()).length > 0, 'the tools page to be opened');
    assert.match((await sandbox.openedAddresses())[0], /\/ferramentas\.html$/);
    assert.deepEqual(await axeFindings(page), []);
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
});
