import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startWebKit } from './webkit.mjs';

const WJ = '\u2060';
let webkit;
before(async () => {
  webkit = await startWebKit({
    key_status: { status: 'trial_ended', key_masked: 'sk-****7f3a' },
    detect_target: {
      perTarget: {
        claude_cli: { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****7f3a', incomplete_reason: null },
        claude_app: { install: 'installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null },
      },
    },
  });
});
after(async () => {
  await webkit?.close();
});

const texts = () =>
  webkit.execute(`return {
    heading: document.querySelector('h1').textContent,
    strip: document.querySelector('.keystrip').textContent,
    account: document.querySelector('.card--account .card__status').textContent,
    cards: [...document.querySelectorAll('.card[data-target]')].map((c) => [c.dataset.target, c.querySelector('.card__status').textContent, c.querySelector('.btn').textContent]),
    columns: getComputedStyle(document.querySelector('.grid')).gridTemplateColumns.split(' ').length,
    font: document.fonts.check('800 28px Montserrat'),
    lang: document.documentElement.lang,
  };`);

test('the home screen in WebKitGTK: a blocked key stops the configured tool, in both languages', async () => {
  await webkit.open(null);
  await webkit.waitFor('return !!document.querySelector(".keystrip__value") && !document.querySelector(".card .btn:disabled");');
  assert.deepEqual(await texts(), {
    heading: 'Use o Claude com a sua chave Quorvane',
    strip: `Chave sk-${WJ}****7f3a · teste acabouConta`,
    account: `Chave sk-${WJ}****7f3a sem acesso`,
    cards: [
      ['claude_cli', 'Configurado, mas a chave parou', 'Resolver a chave'],
      ['claude_app', 'Precisa de uma chave ativa', 'Resolver a chave'],
    ],
    columns: 2,
    font: true,
    lang: 'pt-BR',
  });

  await webkit.execute('const s = document.querySelector("select"); s.value = "en"; s.dispatchEvent(new Event("change"));');
  const english = await texts();
  assert.equal(english.heading, 'Use Claude with your Quorvane key');
  assert.equal(english.lang, 'en');
  assert.deepEqual(english.cards[0], ['claude_cli', 'Set up, but the key stopped', 'Fix the key']);

  // "Fix the key" leads to the account route; Escape comes back home.
  await webkit.click('.card[data-target="claude_cli"] .btn');
  await webkit.waitFor('return !!document.querySelector(".linkbtn--back");');
  await webkit.execute('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));');
  await webkit.waitFor('return !!document.querySelector(".screen--home");');
});
