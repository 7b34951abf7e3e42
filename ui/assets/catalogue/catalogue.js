// The message catalogue: base texts per language, the brand's name put in, the Portuguese
// article adapted to the brand, and the brand's own texts laid over the result.
import { en } from './en.js';
import { es } from './es.js';
import { ptBR } from './pt-BR.js';

/** @typedef {import('../shell/constants.js').Language} Language */
/** @typedef {Readonly<Record<string, string>>} MessageTable */
/** @typedef {Readonly<Record<Language, MessageTable>>} MessageCatalogue */
/** @typedef {Record<string, string | number | null | undefined>} MessageParams */

/** @type {Readonly<Record<Language, MessageTable>>} */
export const BASE_TABLES = Object.freeze({ 'pt-BR': ptBR, en, es });

const BRAND_MARKER = /\{brand\}/g;
const WORD_JOINER = '\u2060';
const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** @param {string} text */
function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * The base Portuguese texts are written for a brand that takes "a"; this turns the words that
 * touch the name into their "o" forms, in a fixed order.
 * @param {string} text
 * @param {string} name
 */
export function adaptArticleO(text, name) {
  const n = escapeRegExp(name);
  return text
    .replace(new RegExp(`(?<!\\p{L})(com|sem) a (?=${n})`, 'gu'), '$1 o ')
    .replace(new RegExp(`(?<!\\p{L})da (?=${n})`, 'gu'), 'do ')
    .replace(new RegExp(`(?<!\\p{L})pela (?=${n})`, 'gu'), 'pelo ')
    .replace(new RegExp(`(^|[\\s(])a (?=${n})`, 'gu'), '$1o ')
    .replace(new RegExp(`(^|[\\s(])A (?=${n})`, 'gu'), '$1O ')
    .replace(new RegExp(`(?<=${n}) removida`, 'gu'), ' removido');
}

/**
 * One base text as the brand shows it.
 * @param {string} text
 * @param {Language} language
 * @param {{ name: string, ptArticle: string }} brand
 */
export function brandText(text, language, brand) {
  const named = text.replace(BRAND_MARKER, brand.name);
  return language === 'pt-BR' && brand.ptArticle === 'o' ? adaptArticleO(named, brand.name) : named;
}

/**
 * @param {{ name: string, ptArticle: string, messages: Readonly<Record<string, Readonly<Record<string, string>>>> }} brand
 * @param {Readonly<Record<Language, MessageTable>>} [bases]
 * @returns {MessageCatalogue}
 */
export function buildCatalogue(brand, bases = BASE_TABLES) {
  /** @type {Record<string, MessageTable>} */
  const tables = {};
  for (const [language, base] of Object.entries(bases)) {
    const lang = /** @type {Language} */ (language);
    /** @type {Record<string, string>} */
    const table = {};
    for (const [key, text] of Object.entries(base)) table[key] = brandText(text, lang, brand);
    Object.assign(table, brand.messages[lang] ?? {});
    tables[lang] = Object.freeze(table);
  }
  return /** @type {MessageCatalogue} */ (Object.freeze(tables));
}

/**
 * Keeps a masked key from breaking at its hyphen.
 * @param {string} masked
 */
export function joinAfterFirstHyphen(masked) {
  const at = masked.indexOf('-');
  return at < 0 ? masked : masked.slice(0, at + 1) + WORD_JOINER + masked.slice(at + 1);
}

/**
 * Fills the named placeholders; a placeholder without a value stays visible.
 * @param {string} text
 * @param {MessageParams} [params]
 */
export function formatMessage(text, params) {
  if (!params) return text;
  /** @type {MessageParams} */
  const values = { ...params };
  for (const name of ['masked', 'oldMasked']) {
    const value = values[name];
    if (typeof value === 'string') values[name] = joinAfterFirstHyphen(value);
  }
  return text.replace(PLACEHOLDER, (whole, name) =>
    Object.hasOwn(values, name) && values[name] !== undefined ? String(values[name]) : whole,
  );
}

/**
 * @param {MessageTable} table
 * @param {string} key
 * @param {MessageParams} [params]
 */
export function translate(table, key, params) {
  const text = table[key];
  return formatMessage(text === undefined ? key : text, params);
}
