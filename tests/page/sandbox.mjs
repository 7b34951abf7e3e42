// A throw-away user profile for one test: its own HOME, USERPROFILE, LOCALAPPDATA and temporary
// folder (install logs are named by the second: two profiles sharing /tmp would share them), a
// stand-in for the desktop's address opener (xdg-open) that records what it was asked to open
// instead of starting a browser, and a PATH of its own: that stand-in's folder and the sandbox's
// system folder (sandbox-programs.mjs), never the machine's folders with the tools a user put
// there. Every process started with its environment carries its mark, and clean-up ends and waits
// for all of them before the folder goes.
import { mkdtemp, mkdir, readFile, rm, writeFile, chmod } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { endMarked, withMark } from './processes.mjs';
import { makeSandboxPrograms } from './sandbox-programs.mjs';

/**
 * @returns {Promise<{dir: string, env: NodeJS.ProcessEnv, systemBin: string, openedAddresses: () => Promise<string[]>, cleanup: () => Promise<void>}>}
 */
export async function makeSandbox() {
  const dir = await mkdtemp(path.join(tmpdir(), 'qv-page-'));
  const home = path.join(dir, 'home');
  const localAppData = path.join(home, 'AppData', 'Local');
  const bin = path.join(dir, 'bin');
  const temp = path.join(dir, 'tmp');
  const openedLog = path.join(dir, 'opened.txt');
  await mkdir(localAppData, { recursive: true });
  await mkdir(bin, { recursive: true });
  await mkdir(temp, { recursive: true });
  await writeFile(openedLog, '');
  const system = await makeSandboxPrograms(path.join(dir, 'system-bin'));
  const opener = path.join(bin, 'xdg-open');
  await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  await chmod(opener, 0o755);
  const { mark, env: marked } = withMark(process.env);
  const env = {
    ...marked,
    HOME: home,
    USERPROFILE: home,
    LOCALAPPDATA: localAppData,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    TMPDIR: temp,
    TEMP: temp,
    TMP: temp,
    PATH: `${bin}:${system}`,
  };
  return {
    dir,
    env,
    /** The sandbox's system folder, last on its PATH. */
    systemBin: system,
    openedAddresses: async () => (await readFile(openedLog, 'utf8')).split('\n').filter(Boolean),
    cleanup: async () => {
      await endMarked(mark, `the profile ${dir}`);
      await rm(dir, { recursive: true, force: true });
    },
  };
}

/** The build folder the tests run against (ctest passes it; a developer's debug build otherwise). */
export function buildDir() {
  return process.env.QV_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../build/debug');
}

/** The version project() declares, which the build compiles into the app (ctest passes it on). */
export function projectVersion() {
  const version = process.env.QV_PROJECT_VERSION;
  if (!version) throw new Error('QV_PROJECT_VERSION is not set: run this suite through ctest');
  return version;
}
