// The page side of tool-flow journeys: a machine with the page open in Chromium in one of the
// three languages, the texts of the flow's pane as the user reads them, and the catalogue the
// expected texts come from, so one journey runs unchanged in every language.
import { buildCatalogue, formatMessage } from '../../../ui/assets/catalogue/catalogue.js';
import { languagePreferenceKey, makePageBrand } from '../../../ui/assets/shell/brand.js';
import { waitUntil } from '../processes.mjs';
import { GatewayReplies, makeMachine } from './machine.mjs';
import { watchProgress } from './progress-watch.mjs';

export const LANGUAGES = /** @type {const} */ (['pt-BR', 'en', 'es']);

// The brand's texts do not depend on where the build is deployed.
const BRAND = makePageBrand({ siteOrigin: 'https://site.test', whatsappOrigin: 'https://wa.test', supportPhone: '0', gatewayHost: 'gw.test' });
const CATALOGUE = buildCatalogue(BRAND);

/**
 * The texts of one language, with `{tool}` filled in for the given target.
 * @param {'pt-BR' | 'en' | 'es'} language
 * @param {string} [id]
 */
export function textsOf(language, id) {
  const table = CATALOGUE[language];
  const tool = id ? table[`tool.${id}`] : undefined;
  /** @param {string} key @param {Record<string, string | number>} [params] */
  const t = (key, params) => {
    if (!(key in table)) throw new Error(`no text ${key} in ${language}`);
    return formatMessage(table[key], { ...(tool ? { tool } : {}), ...params });
  };
  return t;
}

/**
 * Portuguese catalogue texts left on a screen that should be in another language: the keys whose
 * Portuguese wording (each run of at least 12 characters between placeholders) shows in `text`
 * although the language's own wording differs.
 * @param {string} text what the screen shows
 * @param {'en' | 'es'} language
 */
export function portugueseLeftovers(text, language) {
  const own = CATALOGUE[language];
  return Object.entries(CATALOGUE['pt-BR'])
    .filter(([key, pt]) => pt !== own[key])
    .filter(([key, pt]) =>
      pt
        .split(/\{[A-Za-z0-9_]+\}/)
        .map((part) => part.trim())
        .some((part) => part.length >= 12 && text.includes(part) && !(own[key] ?? '').includes(part)),
    )
    .map(([key]) => key);
}

/**
 * A machine and the page on it, on the home screen with every card settled.
 * @param {{ gateway: any, browser: any, key: string, language?: 'pt-BR' | 'en' | 'es', gatewayReply?: object,
 *   setup?: (machine: Awaited<ReturnType<typeof makeMachine>>) => Promise<unknown> }} options
 */
export async function openFlowPage({ gateway, browser, key, language = 'pt-BR', gatewayReply = GatewayReplies.accept, setup = async () => {} }) {
  await gateway.answer(gatewayReply);
  const machine = await makeMachine({ gateway, key });
  try {
    await setup(machine);
  } catch (error) {
    await machine.stop();
    throw error;
  }
  const context = await browser.newContext({ viewport: { width: 960, height: 600 }, bypassCSP: true });
  await context.addInitScript(([name, value]) => localStorage.setItem(name, value), [languagePreferenceKey(BRAND), language]);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await watchProgress(page);
  await page.goto(machine.serve.address);
  await page.waitForSelector('.screen--home');
  await page.waitForFunction(() => !document.querySelector('.card .btn:disabled'));
  return {
    machine,
    page,
    errors,
    async close() {
      await context.close();
      await machine.stop();
    },
  };
}

export const waitPhase = (page, phase, timeout = 60000) => page.waitForSelector(`.detail[data-phase="${phase}"]`, { timeout });

/** The flow's pane as the user reads it: title, rail, banner, outcome, lists, warnings and buttons. */
export function paneTexts(page) {
  return page.locator('.detail').evaluate((detail) => ({
    title: detail.querySelector('.pane__scroll > h2')?.textContent ?? '',
    rail: [...detail.querySelectorAll('.rail__item')].map(
      (item) => `${item.querySelector('.rail__label')?.firstChild?.textContent}:${item.className.replace(/.*rail__item--/, '')}`,
    ),
    banner: detail.querySelector('.banner')?.textContent ?? null,
    outcome: detail.querySelector('.pane__scroll > .status')?.textContent ?? null,
    // A shortened path reads whole on hover: the line as the title holds it. A leftover's hint
    // under its line is not part of the line.
    lists: [...detail.querySelectorAll('.flow__done li, .flow__kept li')].map((li) => li.title || li.firstChild?.textContent),
    warnings: [...detail.querySelectorAll('.flow__warnings li')].map((li) => li.textContent),
    buttons: [...detail.querySelectorAll('.actions button')].map((b) => b.textContent),
    text: /** @type {HTMLElement} */ (detail).innerText,
  }));
}

/**
 * The tool's screen, through its card's main button or, for a tool ready to open, its manage link.
 * @param {string} openLabel the card's "Abrir" in the page's language
 */
export async function openToolScreen(page, id, openLabel = 'Abrir') {
  const card = page.locator(`.card[data-target="${id}"]`);
  if ((await card.locator('.btn').innerText()) === openLabel) await card.locator('.card__link').click();
  else await card.locator('.btn').click();
  await page.waitForSelector('.detail:not([data-phase="checking"])');
}

/** The scripts the product gave PowerShell, in order. */
export const powershellScripts = (calls) => calls.filter((c) => c.program === 'powershell.exe').map((c) => c.argv.at(-1));

/** Waits until `probe` yields something truthy (the machine catches up with the screen). */
export async function eventually(probe, what) {
  let value;
  await waitUntil(async () => (value = await probe()), what);
  return value;
}
