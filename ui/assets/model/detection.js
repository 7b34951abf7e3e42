// Detection of the shown targets and opening a target, shared by every screen.
import { UiTimings } from '../shell/constants.js';
import { failureText, normalizeError } from '../shell/errors.js';
import { toolStatusFromReport } from '../shell/state.js';
import { checkDueDiskKeys } from './key-checks.js';
import { openArguments, opened } from './working.js';

/** @typedef {import('../shell/context.js').PageContext} PageContext */
/** @typedef {import('../shell/state.js').ToolStatus} ToolStatus */

/**
 * Detects one target. The visible variant shows "checking" first; the silent one keeps the old
 * status on screen until the answer arrives. A failure is logged, shown as "error" and rejects
 * with the normalised error, for screens that show it.
 * @param {PageContext} ctx
 * @param {string} id
 * @param {{ silent: boolean }} variant
 * @returns {Promise<ToolStatus>}
 */
export async function detectTargetOrFail(ctx, id, { silent }) {
  const { store } = ctx;
  if (!silent) store.setFor('detect', id, 'checking');
  let report;
  try {
    report = await ctx.services.invoke('detect_target', { id });
  } catch (error) {
    ctx.log(failureText.detect(id), error);
    store.setFor('detect', id, 'error');
    throw normalizeError(error);
  }
  const status = toolStatusFromReport(report ?? {});
  store.set((s) => ({
    detect: { ...s.detect, [id]: status },
    disk: {
      ...s.disk,
      [id]: { keyMasked: report?.disk_key_masked ?? null, incompleteReason: report?.incomplete_reason ?? null },
    },
  }));
  checkDueDiskKeys(ctx);
  return status;
}

/**
 * Detects one target; a failure shows as the status "error".
 * @param {PageContext} ctx
 * @param {string} id
 * @param {{ silent: boolean }} variant
 * @returns {Promise<ToolStatus>}
 */
export function detectTarget(ctx, id, variant) {
  return detectTargetOrFail(ctx, id, variant).catch(() => /** @type {ToolStatus} */ ('error'));
}

/**
 * Starts the detection of every shown target at once.
 * @param {PageContext} ctx
 * @param {{ silent: boolean }} variant
 */
export function detectAll(ctx, variant) {
  return Promise.all(ctx.brand.toolIds.map((id) => detectTarget(ctx, id, variant)));
}

/**
 * Opens a target; the card shows "opened" for a while, or the failure until the next opening.
 * @param {PageContext} ctx
 * @param {string} id
 * @returns {Promise<boolean>}
 */
export async function openTarget(ctx, id) {
  const { store } = ctx;
  store.set((s) => ({ open: { ...s.open, [id]: 'opening' }, openError: { ...s.openError, [id]: null } }));
  try {
    const args = await openArguments(ctx, id);
    await ctx.services.invoke('open_target', args);
    opened(ctx, args);
    store.setFor('open', id, 'opened');
    ctx.setTimer(() => {
      if (store.state.open[id] === 'opened') store.setFor('open', id, 'idle');
    }, UiTimings.openFeedbackMs);
    return true;
  } catch (raw) {
    ctx.log(failureText.open(id), raw);
    const error = normalizeError(raw);
    store.set((s) => ({ open: { ...s.open, [id]: 'failed' }, openError: { ...s.openError, [id]: error.message } }));
    if (error.kind === 'not_installed') void detectTarget(ctx, id, { silent: true });
    return false;
  }
}
