// Writes the texts the page shows for the native side's keys as JSON, {language: {key: text}}, from
// the catalogue as the page builds it: the native tests hold the native side's words and
// placeholders against what a user reads.
import { writeFileSync } from 'node:fs';

import { NATIVE_TABLES, buildCatalogue } from './assets/catalogue/catalogue.js';
import { makePageBrand } from './assets/shell/brand.js';

const out = process.argv[2];
if (!out) {
  console.error('usage: native-catalogue.mjs OUT.json');
  process.exit(2);
}
const brand = makePageBrand({
  siteOrigin: 'https://example.invalid',
  whatsappOrigin: 'https://example.invalid',
  supportPhone: '0',
  gatewayHost: 'example.invalid',
});
/** @type {Record<string, Record<string, string>>} */
const tables = {};
const shown = buildCatalogue(brand);
for (const [language, table] of Object.entries(NATIVE_TABLES)) {
  tables[language] = Object.fromEntries(Object.keys(table).map((key) => [key, shown[/** @type {keyof typeof shown} */ (language)][key]]));
}
writeFileSync(out, `${JSON.stringify(tables, null, 2)}\n`);
