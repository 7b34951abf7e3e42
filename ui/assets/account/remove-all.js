// Taking the product out of every tool it configured: one tool after the other, each with its own
// outcome, so that one failure neither stops the others nor hides which tool kept the product.
import { detectTarget } from '../model/detection.js';
import { errorWords, failureText, normalizeError } from '../shell/errors.js';

/** @typedef {import('../shell/context.js').PageContext} PageContext */
/** @typedef {'removing' | 'done' | 'failed'} RemovalRow */

/**
 * The rows of one removal and the message of each failed row; they live as long as the screen.
 * @typedef {object} Removal
 * @property {Record<string, RemovalRow>} rows
 * @property {Record<string, import('../shell/errors.js').Warning>} errors
 */

/**
 * @typedef {{ type: 'row_started', id: string }
 *   | { type: 'row_removed', id: string }
 *   | { type: 'row_failed', id: string, error: import('../shell/errors.js').Warning }} RemovalEvent
 */

/** @returns {Removal} */
export function emptyRemoval() {
  return { rows: {}, errors: {} };
}

/**
 * @param {Removal} removal
 * @param {RemovalEvent} event
 * @returns {Removal}
 */
export function advanceRemoval(removal, event) {
  switch (event.type) {
    case 'row_started':
      return { ...removal, rows: { ...removal.rows, [event.id]: 'removing' } };
    case 'row_removed': {
      const { [event.id]: _cleared, ...errors } = removal.errors;
      return { rows: { ...removal.rows, [event.id]: 'done' }, errors };
    }
    case 'row_failed':
      return { rows: { ...removal.rows, [event.id]: 'failed' }, errors: { ...removal.errors, [event.id]: event.error } };
  }
}

/**
 * Removes the product from each tool in turn, then detects that tool again. `busy` holds for the
 * whole run so the user cannot leave half way.
 * @param {PageContext} ctx
 * @param {readonly string[]} ids in the brand's order
 * @param {(event: RemovalEvent) => void} dispatch where each row's change goes
 * @returns {Promise<string[]>} the tools whose removal asks for a restart
 */
export async function removeFromTools(ctx, ids, dispatch) {
  ctx.store.set({ busy: true });
  /** @type {string[]} */
  const restart = [];
  try {
    for (const id of ids) {
      dispatch({ type: 'row_started', id });
      try {
        const report = await ctx.services.invoke('unconfigure_target', { id });
        dispatch({ type: 'row_removed', id });
        if (report?.restart_required) restart.push(id);
      } catch (raw) {
        ctx.log(failureText.removeFromTool(ctx.brand, id), raw);
        dispatch({ type: 'row_failed', id, error: errorWords(normalizeError(raw)) });
      }
      await detectTarget(ctx, id, { silent: true });
    }
  } finally {
    ctx.store.set({ busy: false });
  }
  return restart;
}

/**
 * What the removal pane shows: whether a row is still running, and how many rows are done.
 * @param {Removal} removal
 * @param {readonly string[]} toolIds
 */
export function removalView(removal, toolIds) {
  const ids = toolIds.filter((id) => id in removal.rows);
  return {
    ids,
    removing: ids.some((id) => removal.rows[id] === 'removing'),
    ok: ids.filter((id) => removal.rows[id] === 'done').length,
    n: ids.length,
  };
}
