// What a sign-out answer means for the page: the apps to restart and the notice on home.

const RESTARTABLE = new Set(['claude_app', 'codex_app']);

/**
 * @typedef {object} TargetCleanup
 * @property {string} target
 * @property {{ restart_required?: boolean } | null} report
 * @property {{ kind: string, message: string } | null} error
 */

/**
 * @param {{ targets?: TargetCleanup[] } | null | undefined} answer
 * @returns {string[]}
 */
export function appsToRestart(answer) {
  return (answer?.targets ?? []).filter((entry) => entry.report?.restart_required && RESTARTABLE.has(entry.target)).map((entry) => entry.target);
}

/**
 * The notice home shows after signing out.
 * @param {{ targets?: TargetCleanup[] } | null | undefined} answer
 * @param {boolean} removed whether the user chose to remove the product from the tools
 * @param {number} configured how many shown tools this application had configured
 * @returns {{ key: string, params?: { n: number } }}
 */
export function signOutNotice(answer, removed, configured) {
  const kept = removed ? (answer?.targets ?? []).filter((entry) => entry.error).length : configured;
  if (kept === 1) return { key: 'signOut.notice.kept.one' };
  if (kept > 1) return { key: 'signOut.notice.kept', params: { n: kept } };
  return { key: removed ? 'signOut.notice.removed' : 'signOut.notice.plain' };
}
