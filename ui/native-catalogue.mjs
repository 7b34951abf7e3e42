// Writes the catalogue's texts for the native side's keys as JSON, {language: {key: text}}, the
// brand's name put in and nothing else changed: the native tests hold the native side's words and
// placeholders against it.
import { writeFileSync } from 'node:fs';

import { NATIVE_TABLES } from './assets/catalogue/catalogue.js';
import { makePageBrand } from './assets/shell/brand.js';

const out = process.argv[2];
if (!out) {
  console.error('usage: native-catalogue.mjs OUT.json');
  process.exit(2);
}
const { name } = makePageBrand({ siteOrigin: 'https://example.invalid', whatsappOrigin: 'https://example.invalid', supportPhone: '0', gatewayHost: 'example.invalid' });
/** @type {Record<string, Record<string, string>>} */
const tables = {};
for (const [language, table] of Object.entries(NATIVE_TABLES)) {
  tables[language] = Object.fromEntries(Object.entries(table).map(([key, text]) => [key, text.replaceAll('{brand}', name)]));
}
writeFileSync(out, `${JSON.stringify(tables, null, 2)}\n`);
