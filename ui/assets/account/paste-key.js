// A pasted key: checked for shape before anything is called, probed before it is stored, and
// never stored when the gateway refuses it or its trial ended.
import { detectAll } from '../model/detection.js';
import { KEY_PREFIX } from '../shell/constants.js';
import { errorWords, normalizeError } from '../shell/errors.js';
import { diskVerdictFromStatus } from '../model/account-state.js';
import { sendAccountEvent } from '../model/key-checks.js';

/** @typedef {import('../shell/context.js').PageContext} PageContext */

/**
 * The key a typed value stands for, or the catalogue key of why it cannot be one.
 * @param {string} value
 * @returns {{ key: string } | { error: 'paste.err.empty' | 'paste.err.format' }}
 */
export function checkPastedKey(value) {
  const key = value.trim();
  if (key === '') return { error: 'paste.err.empty' };
  // Case-sensitive on purpose: "SK-..." is not a key the gateway issues.
  if (!key.startsWith(KEY_PREFIX)) return { error: 'paste.err.format' };
  return { key };
}

/**
 * @typedef {{ stored: true, masked: string, untested: boolean }
 *   | { stored: false, errorKey: 'paste.err.rejected' | 'paste.err.trialEnded' }
 *   | { stored: false, errorText: import('../shell/errors.js').Warning }} PasteOutcome
 */

/**
 * Probes the key, stores it when the gateway did not refuse it, and refreshes what the page
 * knows about the account and the tools. `busy` holds for the whole sequence.
 * @param {PageContext} ctx
 * @param {string} key a key that passed `checkPastedKey`
 * @returns {Promise<PasteOutcome>}
 */
export async function submitPastedKey(ctx, key) {
  ctx.store.set({ busy: true });
  try {
    const probe = await ctx.services.invoke('probe_candidate_key', { apiKey: key });
    // Anything the probe could not judge counts as untested, never as refused.
    const verdict = /** @type {'ok' | 'trial_ended' | 'rejected' | 'offline'} */ (diskVerdictFromStatus(probe?.status));
    if (verdict === 'rejected') return { stored: false, errorKey: 'paste.err.rejected' };
    if (verdict === 'trial_ended') return { stored: false, errorKey: 'paste.err.trialEnded' };
    const masked = String(await ctx.services.invoke('store_api_key', { apiKey: key }));
    ctx.store.set({ signupOpened: false });
    sendAccountEvent(ctx, { type: 'verified', status: verdict, masked, at: ctx.now() });
    await detectAll(ctx, { silent: true });
    return { stored: true, masked, untested: verdict === 'offline' };
  } catch (raw) {
    return { stored: false, errorText: errorWords(normalizeError(raw)) };
  } finally {
    ctx.store.set({ busy: false });
  }
}
