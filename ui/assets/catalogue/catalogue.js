// The message catalogue: base texts per language, the brand's name put in, the Portuguese
// article adapted to the brand, and the brand's own texts laid over the result.
import { en } from './en.js';
import { es } from './es.js';
import { NATIVE_TEXTS } from './native-texts.js';
import { ptBR } from './pt-BR.js';
import { WORKING_TEXTS } from './working-texts.js';
import { LANGUAGES } from '../shell/constants.js';

/** @typedef {import('../shell/constants.js').Language} Language */
/** @typedef {Readonly<Record<string, string>>} MessageTable */
/** @typedef {Readonly<Record<Language, MessageTable>>} MessageCatalogue */
/** @typedef {Record<string, string | number | null | undefined>} MessageParams */

/** @type {Readonly<Record<Language, MessageTable>>} */
export const BASE_TABLES = Object.freeze({ 'pt-BR': ptBR, en, es });

/**
 * Texts kept with their three languages together, as one table per language.
 * @param {Readonly<Record<string, Readonly<Record<Language, string>>>>} texts
 * @returns {Readonly<Record<Language, MessageTable>>}
 */
function tablesOf(texts) {
  return Object.freeze(
    /** @type {Record<Language, MessageTable>} */ (
      Object.fromEntries(
        LANGUAGES.map((language) => [
          language,
          Object.freeze(Object.fromEntries(Object.entries(texts).map(([key, words]) => [key, words[language]]))),
        ]),
      )
    ),
  );
}

/**
 * The native side's texts as one table per language.
 * @type {Readonly<Record<Language, MessageTable>>}
 */
export const NATIVE_TABLES = tablesOf(NATIVE_TEXTS);

/** The texts of what comes after the configuration, one table per language. */
export const WORKING_TABLES = tablesOf(WORKING_TEXTS);

const BRAND_MARKER = /\{brand\}/g;
const WORD_JOINER = '\u2060';
const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** @param {string} text */
function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** @type {Map<string, Array<[RegExp, string]>>} */
const articleORules = new Map();

/**
 * The rewrites for one brand name, compiled once: the catalogue runs them over every text.
 * @param {string} name
 */
function articleORulesFor(name) {
  let rules = articleORules.get(name);
  if (!rules) {
    const n = escapeRegExp(name);
    rules = [
      [new RegExp(`(?<!\\p{L})(com|sem) a (?=${n})`, 'gu'), '$1 o '],
      [new RegExp(`(?<!\\p{L})da (?=${n})`, 'gu'), 'do '],
      [new RegExp(`(?<!\\p{L})pela (?=${n})`, 'gu'), 'pelo '],
      [new RegExp(`(^|[\\s(])a (?=${n})`, 'gu'), '$1o '],
      [new RegExp(`(^|[\\s(])A (?=${n})`, 'gu'), '$1O '],
      [new RegExp(`(?<=${n}) removida`, 'gu'), ' removido'],
    ];
    articleORules.set(name, rules);
  }
  return rules;
}

/**
 * The base Portuguese texts are written for a brand that takes "a"; this turns the words that
 * touch the name into their "o" forms, in a fixed order.
 * @param {string} text
 * @param {string} name
 */
export function adaptArticleO(text, name) {
  // Every rewrite touches the name, so a text without it stays as it is.
  if (!text.includes(name)) return text;
  return articleORulesFor(name).reduce((result, [pattern, replacement]) => result.replace(pattern, replacement), text);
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

/** @typedef {{ name: string, ptArticle: string, messages: Readonly<Record<string, Readonly<Record<string, string>>>> }} CatalogueBrand */

/**
 * One language's table as the brand shows it, the native side's texts included.
 * @param {CatalogueBrand} brand
 * @param {Language} language
 * @param {MessageTable} base
 * @returns {MessageTable}
 */
export function buildTable(brand, language, base) {
  /** @type {Record<string, string>} */
  const table = {};
  // The native side's texts keep its own words: only the name goes in, as the native side puts it.
  for (const [key, text] of Object.entries(NATIVE_TABLES[language])) table[key] = text.replace(BRAND_MARKER, brand.name);
  for (const [key, text] of Object.entries({ ...WORKING_TABLES[language], ...base })) table[key] = brandText(text, language, brand);
  Object.assign(table, brand.messages[language] ?? {});
  return Object.freeze(table);
}

/**
 * @param {CatalogueBrand} brand
 * @param {Readonly<Record<Language, MessageTable>>} [bases]
 * @returns {MessageCatalogue}
 */
export function buildCatalogue(brand, bases = BASE_TABLES) {
  /** @type {Record<string, MessageTable>} */
  const tables = {};
  for (const [language, base] of Object.entries(bases)) {
    tables[language] = buildTable(brand, /** @type {Language} */ (language), base);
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
  return text.replace(PLACEHOLDER, (whole, name) => (Object.hasOwn(values, name) && values[name] !== undefined ? String(values[name]) : whole));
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

/**
 * A text the native side composed: its Portuguese message and, when the native side sent them,
 * the catalogue key and the values to word it in another language. The page's own texts may take
 * the same shape, so that they too are worded again when the language changes.
 * @typedef {{ message: string, code?: string | null, params?: Record<string, unknown> }} NativeWords
 */

/**
 * Words a native text from its key and values, texts inside it worded the same way. Undefined
 * when a key is unknown to the table (a native side older or newer than the page).
 * @param {MessageTable} table
 * @param {unknown} words
 * @returns {string | undefined}
 */
export function wordNativeText(table, words) {
  if (words === null || typeof words !== 'object') return undefined;
  const { code, params } = /** @type {{ code?: unknown, params?: unknown }} */ (words);
  if (typeof code !== 'string' || !Object.hasOwn(table, code)) return undefined;
  /** @type {MessageParams} */
  const values = {};
  if (params !== null && typeof params === 'object') {
    for (const [name, value] of Object.entries(params)) {
      if (typeof value === 'string' || typeof value === 'number') {
        values[name] = value;
      } else {
        const inner = wordNativeText(table, value);
        if (inner === undefined) return undefined;
        values[name] = inner;
      }
    }
  }
  return table[code].replace(PLACEHOLDER, (whole, name) => (Object.hasOwn(values, name) ? String(values[name]) : whole));
}
