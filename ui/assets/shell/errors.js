// Rejections reach screens as one record shape, native texts keep the keys that word them in the
// page's language, and every handled failure leaves one Portuguese line in the console.
import { brandText } from '../catalogue/catalogue.js';

/**
 * @typedef {object} PageError
 * @property {string} kind
 * @property {string} message
 * @property {string[]} [leftovers]
 * @property {string | null} [code] the message's catalogue key
 * @property {Record<string, unknown>} [params] the values its words are built from
 */

/**
 * @param {unknown} value what a command call rejected with
 * @returns {PageError}
 */
export function normalizeError(value) {
  if (
    value !== null &&
    typeof value === 'object' &&
    typeof (/** @type {any} */ (value).kind) === 'string' &&
    typeof (/** @type {any} */ (value).message) === 'string'
  ) {
    return /** @type {PageError} */ (value);
  }
  return { kind: 'unknown', message: asText(value) };
}

/** @param {unknown} value */
function asText(value) {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  if (value === undefined) return 'undefined';
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

/**
 * A warning as the page keeps it: worded again in the current language when it has a key.
 * @typedef {string | import('../catalogue/catalogue.js').NativeWords} Warning
 */

/**
 * A report's warnings, each with its key when the native side sent them in the same order.
 * @param {unknown} answer a report, or (from an older native side) a bare list of warnings
 * @returns {Warning[]}
 */
export function warningWords(answer) {
  const record = /** @type {any} */ (answer);
  const warnings = Array.isArray(record) ? record : Array.isArray(record?.warnings) ? record.warnings : [];
  const details = Array.isArray(record?.warning_details) ? record.warning_details : [];
  return warnings.map((/** @type {unknown} */ text, /** @type {number} */ i) => {
    const detail = details.length === warnings.length ? details[i] : null;
    return detail && typeof detail === 'object' ? { message: String(text), code: detail.code, params: detail.params } : String(text);
  });
}

/**
 * An error's message as the page keeps it to show: with its key when the native side sent one.
 * @param {PageError} error
 * @returns {Warning}
 */
export function errorWords(error) {
  return error.code ? { message: error.message, code: error.code, params: error.params ?? {} } : error.message;
}

/**
 * A progress event's status text, with its key when the native side sent one.
 * @param {unknown} event
 * @returns {Warning}
 */
export function progressWords(event) {
  const e = /** @type {any} */ (event);
  const message = typeof e?.message === 'string' ? e.message : '';
  return message && typeof e?.code === 'string' ? { message, code: e.code, params: e.params ?? {} } : message;
}

/** The console texts of handled failures, built for the brand's Portuguese article. */
export const failureText = {
  storedKeyCheck: () => 'Falha ao conferir a chave guardada',
  /** @param {string} id */
  diskKeyCheck: (id) => `Falha ao conferir a chave encontrada em ${id}`,
  /** @param {string} id */
  detect: (id) => `Falha ao detectar ${id}`,
  /** @param {string} id */
  open: (id) => `Falha ao abrir ${id}`,
  /** @param {string} step @param {string} id */
  flowStep: (step, id) => `Falha em ${step} (${id})`,
  version: () => 'Falha ao ler a versão do app',
  browser: () => 'Falha ao abrir o navegador',
  setupPage: () => 'Falha ao abrir a página de setup',
  copy: () => 'Falha ao copiar',
  /** @param {{ name: string, ptArticle: string }} brand @param {string} id */
  removeFromTool: (brand, id) => `${brandText('Falha ao remover a {brand} de ', 'pt-BR', brand)}${id}`,
  restart: () => 'Falha ao reabrir os apps',
  signOut: () => 'Falha ao sair da conta',
  /** @param {string} id */
  adopt: (id) => `Falha ao guardar a chave encontrada em ${id}`,
  /** @param {string} id */
  rekey: (id) => `Falha ao atualizar ${id}`,
};

/**
 * Writes the console line of a handled failure: the text, then the error's kind when it has one.
 * @param {string} text
 * @param {unknown} [error]
 * @param {Pick<Console, 'error'>} [sink]
 */
export function logFailure(text, error, sink = console) {
  const kind = error === undefined ? '' : normalizeError(error).kind;
  sink.error(kind ? `${text}: ${kind}` : text);
}
