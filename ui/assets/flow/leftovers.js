// What each path a tool leaves behind after its uninstallation is, and whether to delete it: the
// catalogue key of the one line that tells, found by how the path ends.

/** @type {ReadonlyArray<readonly [string[], string]>} path ending (folder names), catalogue key */
const LEFTOVERS = [
  [['.local', 'bin', 'claude.exe'], 'leftover.claudeProgram'],
  [['.local', 'bin', 'claude'], 'leftover.claudeProgram'],
  [['.local', 'share', 'claude'], 'leftover.claudeVersions'],
  [['.claude'], 'leftover.claudeFolder'],
  [['.claude.json'], 'leftover.claudeJson'],
  [['appdata', 'roaming', 'claude'], 'leftover.claudeAppData'],
  [['claude-3p', 'configlibrary'], 'leftover.claudeConfigLibrary'],
  [['programs', 'openai', 'codex'], 'leftover.codexProgram'],
  [['.codex'], 'leftover.codexFolder'],
];

/**
 * The catalogue key that says what a leftover path is, or null for a path it does not know.
 * @param {string} path a display path, with either separator
 */
export function leftoverKey(path) {
  const parts = path
    .toLowerCase()
    .split(/[\\/]+/)
    .filter(Boolean);
  for (const [ending, key] of LEFTOVERS) {
    if (ending.length <= parts.length && ending.every((name, i) => parts[parts.length - ending.length + i] === name)) return key;
  }
  return null;
}
