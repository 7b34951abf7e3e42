// Pasting a key against the real native side: the developer host with a sandbox profile, the
// local gateway and a Secret Service of this run's own. What the screen says is checked against
// what reached the gateway and what sits in the key store afterwards.
import assert from 'node:assert/strict';
import { access } from 'node:fs/promises';
import path from 'node:path';
import { after, before, beforeEach, test } from 'node:test';

import { WJ, axeFindings } from './browser/harness.mjs';
import { launchChromium, withoutSessionBus } from './chromium.mjs';
import { startDevServe } from './dev-serve.mjs';
import { clearStoredKey, makeToolSandbox, probeAnswers, probedKeys, storedKey, testKey } from './journey-support.mjs';
import { startGateway } from './journeys/machine.mjs';

let gateway;
let browser;
before(async () => {
  gateway = await startGateway();
  browser = await launchChromium({ env: withoutSessionBus() });
});
after(async () => {
  await browser?.close();
  await gateway?.stop();
});
beforeEach(async () => {
  await gateway.answer();
  await clearStoredKey();
});

/** A sandbox, the developer host in it, and the page on the paste screen in `language`. */
async function openPaste(language = 'pt-BR') {
  const sandbox = await makeToolSandbox(gateway);
  const serve = await startDevServe({ env: sandbox.env });
  const context = await browser.newContext({ viewport: { width: 960, height: 600 }, bypassCSP: true });
  await context.addInitScript((value) => localStorage.setItem('quorvane-setup.language', value), language);
  const page = await context.newPage();
  const console = [];
  page.on('console', (message) => console.push(message.text()));
  page.on('pageerror', (error) => console.push(`pageerror: ${error.message}`));
  await page.goto(serve.address);
  await page.waitForSelector('.screen--home');
  await page.waitForSelector('.keystrip:not(.keystrip--empty)');
  await page.locator('.card--account .card__link').click();
  await page.waitForSelector('#paste-key-input');
  return {
    sandbox,
    serve,
    page,
    console,
    close: async () => {
      await context.close();
      await serve.stop();
      await sandbox.cleanup();
    },
  };
}

/**
 * No trace of the full key in the page's markup, its console or the host's output. A refused key
 * stays in the field for the user to correct, and nowhere else.
 */
async function assertNoTrace(opened, key, { fieldMayHold = false } = {}) {
  assert.equal((await opened.page.content()).includes(key), false, 'key in the DOM');
  if (!fieldMayHold) {
    assert.equal(
      await opened.page.evaluate((k) => [...document.querySelectorAll('input')].some((i) => i.value.includes(k)), key),
      false,
      'key left in an input',
    );
  }
  assert.equal(
    opened.console.some((line) => line.includes(key)),
    false,
    'key in the console',
  );
  assert.equal(opened.serve.stderr().includes(key), false, 'key in the host output');
}

test('a key with spaces and line breaks around it is probed and stored trimmed; the ready screen shows it masked', async () => {
  const key = testKey('trim');
  await gateway.answer(probeAnswers.ok);
  const opened = await openPaste();
  const { page } = opened;
  try {
    const input = page.locator('#paste-key-input');
    assert.deepEqual(await input.evaluate((el) => [el.type, el.autocomplete, el.spellcheck]), ['password', 'off', false]);
    assert.deepEqual(await axeFindings(page), []);
    await input.fill(`  \n ${key} \n\t`);
    await input.press('Enter');
    await page.getByRole('heading', { level: 1, name: 'Sua chave Quorvane está pronta' }).waitFor();
    assert.equal(await page.getByRole('group', { name: 'Chave Quorvane' }).locator('span').first().textContent(), `sk-${WJ}****6789`);
    assert.equal(await page.getByText('A chave foi guardada, mas não consegui testá-la agora.', { exact: false }).count(), 0);
    assert.deepEqual(await axeFindings(page), []);

    assert.deepEqual(await probedKeys(gateway), [key], 'probed once, trimmed, before anything was stored');
    assert.equal(await storedKey(), key);
    assert.deepEqual(await opened.sandbox.call('key_status'), { status: 'ok', key_masked: 'sk-****6789', http_status: 200 });
    // Pasting a key touches no tool.
    await assert.rejects(access(path.join(opened.sandbox.home, '.claude', 'settings.json')));
    await page.locator('.btn--primary').click();
    await page.waitForSelector('.screen--home');
    assert.equal(await page.locator('.keystrip__value').textContent(), `sk-${WJ}****6789`);
    await assertNoTrace(opened, key);
  } finally {
    await opened.close();
  }
});

test('keys the gateway refuses, keys whose trial ended and malformed keys never replace the stored key', async () => {
  const kept = testKey('kept');
  const trialEnded = { ...probeAnswers.ok, body_json: { content: [{ type: 'text', text: 'Seu período de teste gratuito terminou' }] } };
  const cases = [
    ['refused', probeAnswers.rejected, testKey('bad'), 'A chave foi recusada. Confira se copiou a chave inteira e se ela está ativa.', 1],
    [
      'trial ended',
      trialEnded,
      testKey('late'),
      'Esta chave está sem acesso porque o teste grátis acabou. Assine para usá-la ou cole outra chave.',
      1,
    ],
    ['capital prefix', probeAnswers.ok, testKey('caps').replace('sk-', 'SK-'), 'Isso não parece uma chave Quorvane. Ela começa com sk-.', 0],
    ['only blanks', probeAnswers.ok, ' \n ', 'Cole a chave para continuar.', 0],
  ];
  for (const [name, answer, typed, message, probes] of cases) {
    await clearStoredKey();
    await gateway.answer(answer);
    const opened = await openPaste();
    const { page } = opened;
    try {
      await opened.sandbox.call('store_api_key', { apiKey: kept });
      const input = page.locator('#paste-key-input');
      await input.fill(typed);
      await page.locator('.detail__pane .btn--primary').click();
      await page.locator('#paste-key-note.field__error').waitFor();
      assert.equal(await page.locator('#paste-key-note').textContent(), message, name);
      assert.equal(await input.getAttribute('aria-describedby'), 'paste-key-note');
      assert.equal((await probedKeys(gateway)).length, probes, `${name}: probes`);
      assert.equal(await storedKey(), kept, `${name}: the stored key stays`);
      assert.equal(await page.evaluate(() => window.__qvPage?.state.busy ?? false), false);
      assert.deepEqual(await axeFindings(page), [], name);
      await assertNoTrace(opened, kept);
      if (probes) await assertNoTrace(opened, typed.trim(), { fieldMayHold: true });
    } finally {
      await opened.close();
    }
  }
});

test('a key the gateway cannot be reached for is stored untested, in English and Spanish', async () => {
  const cases = [
    ['en', 'Your Quorvane key is ready', "The key was saved, but I couldn't test it right now. If something fails later, check the dashboard."],
    ['es', 'Tu clave Quorvane está lista', 'La clave se guardó, pero no pude probarla ahora. Si algo falla después, revisa el panel.'],
  ];
  for (const [language, title, warning] of cases) {
    await clearStoredKey();
    await gateway.answer(probeAnswers.unreachable);
    const key = testKey(`off${language}`);
    const opened = await openPaste(language);
    const { page } = opened;
    try {
      await page.locator('#paste-key-input').fill(key);
      await page.locator('#paste-key-input').press('Enter');
      await page.getByRole('heading', { level: 1, name: title }).waitFor();
      await page.getByText(warning).waitFor();
      assert.equal(await storedKey(), key, language);
      assert.deepEqual(await axeFindings(page), [], language);
      await assertNoTrace(opened, key);
    } finally {
      await opened.close();
    }
  }
});
