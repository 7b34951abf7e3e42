import assert from 'node:assert/strict';
import { test } from 'node:test';

import { BASE_TABLES, buildTable, translate } from '../../../ui/assets/catalogue/catalogue.js';
import { supportChatUrl } from '../../../ui/assets/shell/brand.js';
import { brand } from './support.mjs';

test('the support chat greets in the page language, escaped in full', () => {
  const link = (language) => supportChatUrl(brand, translate(buildTable(brand, language, BASE_TABLES[language]), 'contact.message'));
  assert.equal(link('pt-BR'), 'https://wa.me/5511999990000?text=Oi%21%20Vim%20pelo%20Quorvane%20Setup%20e%20preciso%20de%20ajuda.');
  assert.equal(link('en'), 'https://wa.me/5511999990000?text=Hi%21%20I%20came%20from%20Quorvane%20Setup%20and%20I%20need%20help.');
  assert.match(link('es'), /\?text=%C2%A1Hola%21%20Vengo%20de%20Quorvane%20Setup/);
  // A greeting cannot add parameters of its own to the address.
  assert.equal(supportChatUrl(brand, 'a&b=c#d'), 'https://wa.me/5511999990000?text=a%26b%3Dc%23d');
});
