// What journeys against the real native side share: the gateway's key-probe answers and the keys
// it was asked about (the gateway itself is journeys/machine.mjs's), the simulated Windows toolbox
// on PATH, the Secret Service entry read back with secret-tool, and the files a tool's
// configuration leaves on disk. Journey suites run inside a private keyring session
// (tests/integration/support/in-private-keyring.sh), so the key store they see is their own.
import { execFile } from 'node:child_process';
import { readFile, mkdir, writeFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { buildDir, makeSandbox } from './sandbox.mjs';

const run = promisify(execFile);
const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');

export function authorityDir() {
  return process.env.QV_TEST_AUTHORITY_DIR ?? path.join(buildDir(), 'test-authority');
}

/** Keys are assembled at run time so that no key-shaped text sits in the sources. */
export function testKey(marker) {
  return ['sk-', 'journey-', marker, '-0123456789'].join('');
}

/** Gateway rules: every key probe answered with this status (and body). */
export const probeAnswers = {
  ok: { method: 'POST', path: '/v1/messages', status: 200, body_json: { id: 'msg', content: [] }, times: 0 },
  rejected: { method: 'POST', path: '/v1/messages', status: 401, body_json: { error: 'invalid key' }, times: 0 },
  unreachable: { method: 'POST', path: '/v1/messages', drop: true, times: 0 },
};

/** The keys the gateway was asked about, in order (from the Authorization headers). */
export async function probedKeys(gateway) {
  return (await gateway.requests())
    .filter((r) => r.path === '/v1/messages')
    .map((r) => (r.headers.find(([name]) => name.toLowerCase() === 'authorization')?.[1] ?? '').replace(/^Bearer /, ''));
}

/** The key in the Secret Service entry, or null when there is none. */
export async function storedKey() {
  try {
    const { stdout } = await run('secret-tool', ['lookup', 'service', 'Quorvane Setup', 'account', 'api-key']);
    return stdout === '' ? null : stdout;
  } catch {
    return null;
  }
}

export async function clearStoredKey() {
  await run('secret-tool', ['clear', 'service', 'Quorvane Setup', 'account', 'api-key']).catch(() => {});
}

/**
 * A sandbox profile with the simulated toolbox first on PATH and its machine state folder, and the
 * developer host's deployment pointed at the local gateway.
 * @param {{ origin: string }} gateway
 */
export async function makeToolSandbox(gateway) {
  const sandbox = await makeSandbox();
  const state = path.join(sandbox.dir, 'toolbox');
  await mkdir(path.join(state, 'scenario'), { recursive: true });
  const toolbox = path.join(SOURCE_DIR, 'tests', 'fixtures', 'toolbox');
  const env = {
    ...sandbox.env,
    PATH: `${path.join(sandbox.dir, 'bin')}:${toolbox}:${path.join(state, 'npm-bin')}:${sandbox.systemBin}`,
    QV_TOOLBOX_STATE: state,
    QV_DEV_GATEWAY_URL: gateway.origin,
    QV_DEV_SITE_URL: gateway.origin,
    QV_DEV_CA_FILE: path.join(authorityDir(), 'ca.pem'),
    LSAN_OPTIONS: `suppressions=${path.join(SOURCE_DIR, 'tests/fixtures/services/openssl-thread-state.supp')}`,
  };
  delete env.ANTHROPIC_API_KEY;
  return {
    ...sandbox,
    env,
    home: env.HOME ?? '',
    state,
    /** Runs `quorvane-setup-dev call COMMAND ARGS` in this profile; resolves with its answer. */
    call: async (/** @type {string} */ command, /** @type {object} */ args = {}) => {
      const host = process.env.QV_DEV_HOST ?? path.join(buildDir(), 'quorvane-setup-dev');
      const { stdout } = await run(host, ['call', command, JSON.stringify(args)], { env });
      return JSON.parse(stdout);
    },
    /** @param {string} name @param {string} body bash sourced by the toolbox program */
    scenario: (name, body) => writeFile(path.join(state, 'scenario', `${name}.sh`), body),
  };
}

/** Reads a JSON file, or null when it is missing. */
export async function readJson(file) {
  try {
    return JSON.parse(await readFile(file, 'utf8'));
  } catch (error) {
    if (/** @type {NodeJS.ErrnoException} */ (error).code === 'ENOENT') return null;
    throw error;
  }
}

/** Names in a folder that start with `prefix` (the backups of a file). */
export async function filesStartingWith(dir, prefix) {
  try {
    return (await readdir(dir)).filter((name) => name.startsWith(prefix)).sort();
  } catch {
    return [];
  }
}
