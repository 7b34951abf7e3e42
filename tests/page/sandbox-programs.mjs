// A sandbox's system folder: a folder of our own with links to the system programs named in
// tests/support/sandbox-programs.txt, which a sandbox's PATH holds instead of the machine's
// folders. So no sandbox sees what a user installed (the machine's own Claude Code or Codex in
// /usr/local/bin, ~/.local/bin or an npm prefix), while the toolbox and the suites still find
// bash, jq and the few others they start by name. The shell suites build the same folder through
// tests/integration/support/sandbox-programs.sh.
import { accessSync, constants, readFileSync, statSync } from 'node:fs';
import { mkdir, symlink } from 'node:fs/promises';
import path from 'node:path';

const LIST = path.resolve(import.meta.dirname, '../support/sandbox-programs.txt');

/** Where programs are looked for: the test's own PATH, then the usual system folders. */
export function searchFolders() {
  return [...(process.env.PATH ?? '').split(':').filter((folder) => path.isAbsolute(folder)), '/usr/local/bin', '/usr/bin', '/bin'];
}

/** The names the list gives, in its order. */
export function sandboxProgramNames() {
  return readFileSync(LIST, 'utf8')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

/** @param {string} file */
function isProgram(file) {
  try {
    accessSync(file, constants.X_OK);
    return statSync(file).isFile();
  } catch {
    return false;
  }
}

/**
 * Makes `dir` the system folder: a link to the first program of each listed name found in
 * `folders`. A program this machine lacks stays missing, as it would on PATH.
 * @param {string} dir
 * @param {{ folders?: readonly string[], names?: readonly string[] }} [options]
 * @returns {Promise<string>} `dir`
 */
export async function makeSandboxPrograms(dir, { folders = searchFolders(), names = sandboxProgramNames() } = {}) {
  await mkdir(dir, { recursive: true });
  for (const name of names) {
    const found = folders.map((folder) => path.join(folder, name)).find(isProgram);
    if (found) await symlink(found, path.join(dir, name));
  }
  return dir;
}
