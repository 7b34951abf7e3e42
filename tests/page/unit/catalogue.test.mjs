import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import {
  BASE_TABLES,
  NATIVE_TABLES,
  WORKING_TABLES,
  adaptArticleO,
  buildCatalogue,
  formatMessage,
  translate,
  wordNativeText,
} from '../../../ui/assets/catalogue/catalogue.js';
import { brand } from './support.mjs';

const fixtures = new URL('../fixtures/', import.meta.url);
const keyList = readFileSync(new URL('message-keys.txt', fixtures), 'utf8').split('\n').filter(Boolean);
const quoted = JSON.parse(readFileSync(new URL('quoted-texts.json', fixtures), 'utf8'));
const placeholders = (text) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();
const WJ = '\u2060';

test('every language has exactly the listed keys with the same placeholders', () => {
  // The catalogue's 305 texts, the support chat's greeting, the wait for an answer, the note after
  // the sign-up page opened, the desktop app's conversations, the two removal hints, the
  // eight leftover lines and the notice of a tool the page does not offer.
  assert.equal(keyList.length, 320);
  const built = buildCatalogue(brand);
  for (const [language, table] of Object.entries(BASE_TABLES)) {
    assert.deepEqual(Object.keys(table), keyList, `${language} keys`);
    const pageKeys = Object.keys(built[language]).filter(
      (key) => !Object.hasOwn(NATIVE_TABLES[language], key) && !Object.hasOwn(WORKING_TABLES[language], key),
    );
    assert.deepEqual(pageKeys.sort(), [...keyList].sort(), `${language} built keys`);
  }
  for (const key of keyList) {
    const expected = placeholders(BASE_TABLES['pt-BR'][key]);
    for (const language of ['en', 'es']) {
      assert.deepEqual(placeholders(BASE_TABLES[language][key]), expected, `${language} ${key}`);
    }
  }
  for (const table of Object.values(built)) {
    for (const text of Object.values(table)) assert.ok(!text.includes('{brand}'), text);
  }
});

test('the texts after the configuration exist in every language with the same placeholders', () => {
  const keys = Object.keys(WORKING_TABLES['pt-BR']);
  assert.ok(keys.length > 0);
  const built = buildCatalogue(brand);
  for (const language of ['en', 'es']) {
    assert.deepEqual(Object.keys(WORKING_TABLES[language]), keys, language);
    for (const key of keys) {
      assert.ok(WORKING_TABLES[language][key], `${language} ${key}`);
      assert.deepEqual(placeholders(WORKING_TABLES[language][key]), placeholders(WORKING_TABLES['pt-BR'][key]), `${language} ${key}`);
    }
  }
  // None of them hides a text of the base tables.
  for (const key of keys) assert.ok(!keyList.includes(key), key);
  assert.equal(built['pt-BR']['working.restart.action'], 'Fechar e reabrir agora');
  assert.equal(built['pt-BR']['working.support.copy'], 'Copiar informações para o suporte');
});

test('the quoted texts and the brand overrides are the catalogue texts, character for character', () => {
  for (const [language, pairs] of Object.entries(quoted.base)) {
    for (const [key, text] of Object.entries(pairs)) {
      assert.equal(BASE_TABLES[language][key], text, `${language} ${key}`);
    }
  }
  const built = buildCatalogue(brand);
  for (const [language, pairs] of Object.entries(quoted.overrides)) {
    for (const [key, text] of Object.entries(pairs)) assert.equal(built[language][key], text, `${language} ${key}`);
  }
});

test('building puts in the name and gives Portuguese texts the brand article', () => {
  const built = buildCatalogue(brand);
  const cases = [
    ['status.configured', 'Configurado com o Quorvane'],
    ['status.other', 'Configurado sem o Quorvane'],
    ['removeAll.row.done', 'Quorvane removido'],
    ['account.removeAll', 'Remover o Quorvane de tudo'],
    ['remove.done.title', 'O Quorvane saiu do {tool}'],
    [
      'claude_cli.remove.body',
      'Saem do settings.json as entradas do Quorvane (endereço, chave e modelo). Se havia valores antes, eles voltam. O resto do arquivo fica igual, e um backup é salvo.',
    ],
    [
      'flow.diskKey.rejected',
      'A chave {masked} que está no {tool} foi recusada pelo Quorvane. Ela pode ter sido cancelada ou trocada. Crie uma conta ou cole a chave atual.',
    ],
    ['contact.desc', 'Fale com a equipe Quorvane no WhatsApp.'],
    ['status.needsKey', 'Precisa da chave Quorvane'],
    ['app.title', 'Quorvane Setup'],
  ];
  for (const [key, text] of cases) assert.equal(built['pt-BR'][key], text, key);
  assert.equal(built.en['status.configured'], 'Set up with Quorvane');
  assert.equal(built.es['removeAll.row.done'], 'Se quitó Quorvane');
});

test('the brand reads right where the participle stands away from its name', () => {
  const built = buildCatalogue(brand);
  const cases = [
    ['pt-BR', 'confirm.uninstall.body', 'Antes, o Quorvane é removido dele.'],
    ['pt-BR', 'signOut.notice.removed', 'Você saiu da conta e o Quorvane foi removido das ferramentas.'],
    ['en', 'confirm.uninstall.body', 'First, Quorvane is removed from it.'],
    ['en', 'signOut.notice.removed', 'You signed out and Quorvane was removed from the tools.'],
    ['es', 'confirm.uninstall.body', 'Antes se le quita Quorvane.'],
    ['es', 'signOut.notice.removed', 'Saliste de la cuenta y Quorvane se quitó de las herramientas.'],
  ];
  for (const [language, key, part] of cases) {
    assert.ok(built[language][key].includes(part), `${language} ${key}: ${built[language][key]}`);
  }
  assert.ok(built['pt-BR']['confirm.uninstall.body'].startsWith('O {tool} sai deste computador.'));
  // No text anywhere gives the masculine brand a feminine participle a few words on.
  for (const [key, text] of Object.entries(built['pt-BR'])) {
    assert.doesNotMatch(text, /(?<!\p{L})o Quorvane(?: \p{L}+){0,2} (removida|instalada|configurada)/u, key);
  }
});

test('the native texts read as the native side wrote them: the name put in, no article rewritten', () => {
  const built = buildCatalogue(brand);
  const cases = [
    ['native.progress.unconfiguring', 'Removendo a configuração da Quorvane'],
    ['native.warning.notRecovered', 'só a configuração da Quorvane foi removida'],
    ['native.warning.notRecoveredBackupKept', 'só a configuração da Quorvane foi removida. O arquivo'],
  ];
  for (const [key, part] of cases) assert.ok(built['pt-BR'][key].includes(part), `${key}: ${built['pt-BR'][key]}`);
  for (const language of /** @type {const} */ (['pt-BR', 'en', 'es'])) {
    for (const [key, text] of Object.entries(NATIVE_TABLES[language])) {
      assert.equal(built[language][key], text.replaceAll('{brand}', 'Quorvane'), `${language} ${key}`);
    }
  }
});

test('removing says what goes, in English and Spanish as people write them, without translated phrasing', () => {
  const built = buildCatalogue(brand);
  const cases = [
    ['en', 'flow.configuring', 'Saving the configuration…'],
    ['en', 'flow.done.fileWritten', 'Configuration saved to {path}'],
    ['en', 'remove.done.title', 'Quorvane was removed from {tool}'],
    ['en', 'flow.manage.remove', 'Remove the Quorvane configuration'],
    ['en', 'account.removeAll', 'Remove Quorvane from all tools'],
    ['es', 'flow.manage.remove', 'Quitar la configuración de Quorvane'],
    ['es', 'account.removeAll', 'Quitar Quorvane de todas las herramientas'],
    ['es', 'remove.done.title', 'Quorvane se quitó de {tool}'],
    ['es', 'removeAll.row.done', 'Se quitó Quorvane'],
  ];
  for (const [language, key, text] of cases) assert.equal(built[language][key], text, `${language} ${key}`);
  // The phrasings that read as translated from Portuguese.
  const translated = [/Writing the setup/, /Setup written/, / is out of /, /Quorvane quitado/, /\bsetup (is|still|with)\b/i];
  for (const language of /** @type {const} */ (['en', 'es'])) {
    for (const [key, text] of Object.entries(built[language])) {
      for (const phrase of translated) assert.doesNotMatch(text, phrase, `${language} ${key}`);
    }
  }
  // Where the Portuguese texts stay as they are, the screen says what removing takes away.
  for (const language of /** @type {const} */ (['pt-BR', 'en', 'es'])) {
    for (const key of ['flow.manage.hint', 'account.removeAll.hint']) {
      assert.match(built[language][key], /configura/, `${language} ${key}`);
    }
  }
  assert.equal(
    built['pt-BR']['account.removeAll.hint'],
    'Tira a configuração do Quorvane das ferramentas acima, e cada uma volta ao que usava antes. O Quorvane Setup e a sua conta continuam.',
  );
});

test('the article rules touch only the words next to the name', () => {
  const cases = [
    ['com a Quorvane e com a chave', 'com o Quorvane e com a chave'],
    ['Sem a Quorvane', 'Sem o Quorvane'], // not rule 1 (lower case only), but the lone "a" of rule 4
    ['tecom a Quorvane', 'tecom o Quorvane'], // "com" inside a word: rule 4 still sees the lone "a"
    ['roda Quorvane', 'roda Quorvane'],
    ['da Quorvane', 'do Quorvane'],
    ['(da Quorvane)', '(do Quorvane)'],
    ['apela Quorvane', 'apela Quorvane'],
    ['pela Quorvane', 'pelo Quorvane'],
    ['a Quorvane', 'o Quorvane'],
    ['(a Quorvane)', '(o Quorvane)'],
    ['casa Quorvane', 'casa Quorvane'],
    ['A Quorvane saiu', 'O Quorvane saiu'],
    ['Quorvane removida e a removida', 'Quorvane removido e a removida'],
    ['a chave da conta', 'a chave da conta'],
  ];
  for (const [input, expected] of cases) assert.equal(adaptArticleO(input, 'Quorvane'), expected, input);
});

test('formatting fills named values, keeps unknown placeholders and joins masked keys', () => {
  const cases = [
    ['Chave {masked}', undefined, 'Chave {masked}'],
    ['Chave {masked}', {}, 'Chave {masked}'],
    ['{n} de {ok}', { n: 2, ok: 0 }, '2 de 0'],
    ['{tool} {other}', { tool: 'Claude Code' }, 'Claude Code {other}'],
    ['Chave {masked}', { masked: 'sk-****abcd' }, `Chave sk-${WJ}****abcd`],
    ['{oldMasked}/{masked}', { masked: 'sk-a-b-c', oldMasked: 'sk-x' }, `sk-${WJ}x/sk-${WJ}a-b-c`],
    ['{masked}', { masked: 'nohyphen' }, 'nohyphen'],
    ['{path}', { path: 'C:\\a-b' }, 'C:\\a-b'],
  ];
  for (const [text, params, expected] of cases) assert.equal(formatMessage(text, params), expected, text);
  const built = buildCatalogue(brand);
  assert.equal(translate(built['pt-BR'], 'action.open.aria', { tool: 'Claude Code' }), 'Abrir o Claude Code');
});

test('the native texts are in every language with the same placeholders and never shadow a page key', () => {
  const keys = Object.keys(NATIVE_TABLES['pt-BR']);
  assert.ok(keys.length > 0);
  for (const language of ['en', 'es']) assert.deepEqual(Object.keys(NATIVE_TABLES[language]), keys, language);
  for (const key of keys) {
    assert.ok(key.startsWith('native.'), key);
    assert.ok(!keyList.includes(key), key);
    for (const language of ['en', 'es']) {
      assert.deepEqual(placeholders(NATIVE_TABLES[language][key]), placeholders(NATIVE_TABLES['pt-BR'][key]), `${language} ${key}`);
    }
  }
});

test('native texts are worded from their keys, texts inside texts too; an unknown key anywhere gives nothing', () => {
  const built = buildCatalogue(brand);
  const failedRead = { code: 'native.error.io', params: { path: 'C:\\a\\settings.json', system: 'Access is denied.' } };
  const warning = {
    code: 'native.warning.builtInConfig',
    params: { error: { code: 'native.error.invalid_remote_config.detail', params: { detail: 'HTTP 404' } } },
  };
  const cases = [
    ['en', failedRead, "Couldn't access the file: C:\\a\\settings.json (Access is denied.)"],
    ['es', failedRead, 'No se pudo acceder al archivo: C:\\a\\settings.json (Access is denied.)'],
    [
      'en',
      warning,
      "Couldn't download the configuration from the website; the built-in configuration was used (The downloaded configuration is incomplete: HTTP 404)",
    ],
    ['pt-BR', { code: 'native.progress.unconfiguring', params: {} }, 'Removendo a configuração da Quorvane'],
    // A value is put in as it came, never read as a placeholder of its own.
    ['en', { code: 'native.error.install_failed.detail', params: { detail: '{path} stays' } }, 'The installation failed: {path} stays'],
    ['en', { code: 'native.error.newer', params: {} }, undefined],
    ['en', { code: 'native.warning.builtInConfig', params: { error: { code: 'native.error.newer', params: {} } } }, undefined],
    ['en', 'plain text', undefined],
  ];
  for (const [language, words, expected] of cases) {
    assert.equal(wordNativeText(built[language], words), expected, `${language} ${JSON.stringify(words)}`);
  }
});
