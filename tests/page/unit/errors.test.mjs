import assert from 'node:assert/strict';
import { test } from 'node:test';

import { failureText, logFailure, normalizeError, progressWords, warningWords } from '../../../ui/assets/shell/errors.js';
import { brand } from './support.mjs';

test('rejections become error records', () => {
  const setupError = { kind: 'in_use', message: 'Em uso', leftovers: ['C:\\x'] };
  const cases = [
    [setupError, setupError],
    ['invalid args `id` for command `detect_target`', { kind: 'unknown', message: 'invalid args `id` for command `detect_target`' }],
    [new Error('network down'), { kind: 'unknown', message: 'network down' }],
    [{ kind: 'no_key' }, { kind: 'unknown', message: '{"kind":"no_key"}' }],
    [42, { kind: 'unknown', message: '42' }],
    [null, { kind: 'unknown', message: 'null' }],
    [undefined, { kind: 'unknown', message: 'undefined' }],
  ];
  for (const [value, expected] of cases) assert.deepEqual(normalizeError(value), expected, String(value));
  assert.equal(normalizeError(setupError), setupError);
});

test('a handled failure writes one Portuguese line with the kind', () => {
  const lines = [];
  const sink = { error: (line) => lines.push(line) };
  logFailure(failureText.detect('claude_cli'), { kind: 'keystore', message: 'x' }, sink);
  logFailure(failureText.removeFromTool(brand, 'claude_app'), 'plain', sink);
  logFailure(failureText.version(), undefined, sink);
  assert.deepEqual(lines, [
    'Falha ao detectar claude_cli: keystore',
    'Falha ao remover o Quorvane de claude_app: unknown',
    'Falha ao ler a versão do app',
  ]);
});

test('warnings and progress texts keep their keys only when the native side sent them in step', () => {
  const detail = { code: 'native.warning.reopenApp', params: {} };
  const cases = [
    [{ warnings: ['Feche'], warning_details: [detail] }, [{ message: 'Feche', ...detail }]],
    // An older native side: a bare list, or a report without keys.
    [['Feche'], ['Feche']],
    [{ warnings: ['Feche'] }, ['Feche']],
    // Keys that do not pair up with the warnings are not trusted.
    [{ warnings: ['a', 'b'], warning_details: [detail] }, ['a', 'b']],
    [null, []],
  ];
  for (const [answer, expected] of cases) assert.deepEqual(warningWords(answer), expected, JSON.stringify(answer));
  assert.deepEqual(progressWords({ message: 'Instalando', code: 'native.progress.installing', params: {} }), {
    message: 'Instalando',
    code: 'native.progress.installing',
    params: {},
  });
  assert.equal(progressWords({ message: '', code: null }), '');
  assert.equal(progressWords({ message: 'Baixando…' }), 'Baixando…');
});
