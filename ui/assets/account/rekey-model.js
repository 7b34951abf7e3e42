// Which tools still carry an older key, and what the block that moves them shows.

/** @typedef {'updating' | 'done' | 'failed'} RekeyRow */

/**
 * @typedef {object} RekeyView
 * @property {boolean} visible
 * @property {string[]} targets tools with a row or still pending, in the brand's order
 * @property {string[]} pending
 * @property {string} oldMasked the first known written key among the targets, or empty
 * @property {number} notDone
 */

/**
 * @param {readonly string[]} toolIds the shown tools
 * @param {import('../shell/state.js').PageState} state
 * @param {{ rows: Record<string, RekeyRow>, dismissed: boolean, running: boolean }} block
 * @returns {RekeyView}
 */
export function rekeyView(toolIds, state, { rows, dismissed, running }) {
  const pending = toolIds.filter((id) => !(id in rows) && state.detect[id] === 'vantrel_other_key');
  const targets = toolIds.filter((id) => id in rows || pending.includes(id));
  const oldMasked = targets.map((id) => state.disk[id]?.keyMasked).find((masked) => masked) ?? '';
  const notDone = targets.filter((id) => rows[id] !== 'done').length;
  const visible = !dismissed && (running || pending.length > 0 || Object.keys(rows).length > 0);
  return { visible, targets, pending, oldMasked, notDone };
}
