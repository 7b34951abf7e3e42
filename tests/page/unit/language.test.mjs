import assert from 'node:assert/strict';
import { test } from 'node:test';

import { chooseLanguage } from '../../../ui/assets/shell/language.js';

test('the language follows the stored preference by its first two letters', () => {
  const cases = [
    [null, 'pt-BR'],
    ['', 'pt-BR'],
    ['pt-BR', 'pt-BR'],
    ['pt', 'pt-BR'],
    ['pt-PT', 'pt-BR'],
    ['en', 'en'],
    ['EN-us', 'en'],
    ['en-GB', 'en'],
    ['es', 'es'],
    ['es-419', 'es'],
    ['ES', 'es'],
    ['fr', 'pt-BR'],
    ['de', 'pt-BR'],
    ['e', 'pt-BR'],
  ];
  for (const [stored, expected] of cases) assert.equal(chooseLanguage(stored), expected, String(stored));
});
