// Checks of the stored key and of the keys written in tools, and adopting a tool's key.
import { failureText, normalizeError } from '../shell/errors.js';
import { diskKeyJudged, keyAccess } from '../shell/state.js';
import { applyAccountEvent, diskKeyDue, diskVerdictFromStatus, storedKeyDue } from './account-state.js';

/** @typedef {import('../shell/context.js').PageContext} PageContext */

/**
 * @param {PageContext} ctx
 * @param {import('./account-state.js').AccountEvent} event
 */
export function sendAccountEvent(ctx, event) {
  ctx.store.set((s) => ({ account: applyAccountEvent(s.account, event) }));
}

/**
 * @param {PageContext} ctx
 * @param {{ silent: boolean }} variant
 */
export async function checkStoredKey(ctx, { silent }) {
  if (!silent) sendAccountEvent(ctx, { type: 'verifying' });
  try {
    const answer = await ctx.services.invoke('key_status');
    sendAccountEvent(ctx, {
      type: 'verified',
      status: /** @type {import('../shell/state.js').AccountStatus} */ (answer?.status),
      masked: answer?.key_masked ?? null,
      at: ctx.now(),
    });
  } catch (raw) {
    ctx.log(failureText.storedKeyCheck(), raw);
    const kind = normalizeError(raw).kind;
    if (kind === 'keystore') {
      sendAccountEvent(ctx, { type: 'unreadable', at: ctx.now() });
    } else if (kind === 'invalid_key') {
      // The stored key cannot be a key (a control character in it): as bad as a refused one.
      const masked = ctx.store.state.account.masked;
      sendAccountEvent(ctx, { type: 'verified', status: 'rejected', masked, at: ctx.now() });
    } else {
      // Without an answer nothing says the key is bad: keep it and call it offline.
      const masked = ctx.store.state.account.masked;
      sendAccountEvent(ctx, { type: 'verified', status: 'offline', masked, at: ctx.now() });
    }
  }
  checkDueDiskKeys(ctx);
}

/** @param {PageContext} ctx */
export function checkStoredKeyIfDue(ctx) {
  if (storedKeyDue(ctx.store.state.account, ctx.now())) return checkStoredKey(ctx, { silent: true });
  return Promise.resolve();
}

/**
 * Starts the shared check of every written key that is judged and due, without waiting.
 * @param {PageContext} ctx
 */
export function checkDueDiskKeys(ctx) {
  const state = ctx.store.state;
  const access = keyAccess(state.account);
  const now = ctx.now();
  for (const id of ctx.brand.toolIds) {
    if (diskKeyJudged(state.detect[id], access) && diskKeyDue(state.diskKey[id], state.disk[id].keyMasked, now)) {
      void checkDiskKey(ctx, id);
    }
  }
}

/**
 * Checks the key written in one target; a request while a check runs gets the running one.
 * @param {PageContext} ctx
 * @param {string} id
 * @returns {Promise<void>}
 */
export function checkDiskKey(ctx, id) {
  const running = ctx.diskChecks.get(id);
  if (running) return running;
  // The body starts on a later tick so the entry below is in place before it can finish.
  const check = Promise.resolve().then(async () => {
    try {
      const answer = await ctx.services.invoke('probe_disk_key', { id });
      ctx.store.setFor('diskKey', id, {
        verdict: diskVerdictFromStatus(answer?.status),
        masked: answer?.key_masked ?? null,
        checkedAt: ctx.now(),
      });
    } catch (raw) {
      ctx.log(failureText.diskKeyCheck(id), raw);
      ctx.store.setFor('diskKey', id, {
        verdict: 'offline',
        masked: ctx.store.state.disk[id].keyMasked,
        checkedAt: ctx.now(),
      });
    } finally {
      ctx.diskChecks.delete(id);
    }
  });
  ctx.diskChecks.set(id, check);
  return check;
}

/**
 * Stores the key written in a target as the key of this computer.
 * @param {PageContext} ctx
 * @param {string} id
 * @returns {Promise<string>} the masked key now stored
 */
export async function adoptDiskKey(ctx, id) {
  const masked = String(await ctx.services.invoke('adopt_disk_key', { id }));
  sendAccountEvent(ctx, { type: 'key_saved', masked });
  await checkStoredKey(ctx, { silent: true });
  return masked;
}
