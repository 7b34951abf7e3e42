// A whole simulated machine for journeys through the real native side: a sandbox profile with
// the Windows toolbox on PATH, the local gateway, a stored key in the Secret Service of the
// surrounding private session, and `quorvane-setup-dev serve` over all of it.
import { execFile } from 'node:child_process';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { request } from 'node:https';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';

import { streamedTurnRule } from '../../fixtures/services/streamed-turn.mjs';
import { startDevServe } from '../dev-serve.mjs';
import { startMarked, withinLimit } from '../processes.mjs';
import { buildDir, makeSandbox } from '../sandbox.mjs';

const run = promisify(execFile);
const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../../..');
const TOOLBOX = path.join(SOURCE_DIR, 'tests/fixtures/toolbox');
const AUTHORITY = process.env.QV_TEST_AUTHORITY_DIR ?? path.join(buildDir(), 'test-authority');
const SERVICES = process.env.QV_TEST_SERVICES ?? path.join(buildDir(), 'tests/fixtures/services/qv-test-services');
const DEV_HOST = () => process.env.QV_DEV_HOST ?? path.join(buildDir(), 'quorvane-setup-dev');

/** The gateway's answers the key probe reads. */
export const GatewayReplies = Object.freeze({
  accept: streamedTurnRule(),
  reject: { method: 'POST', path: '/v1/messages', times: 0, status: 401, body_json: { error: 'invalid_api_key' } },
  trialEnded: {
    method: 'POST',
    path: '/v1/messages',
    times: 0,
    body_json: { content: [{ type: 'text', text: 'Seu período de teste gratuito terminou.' }] },
  },
  unreachable: { method: 'POST', path: '/v1/messages', times: 0, drop: true },
});

/**
 * Local HTTPS services (qv-test-services), one per port in one process, each scripted through its
 * control endpoints.
 * @param {{ ports?: number[], env?: NodeJS.ProcessEnv }} [options] fixed ports (0: any free one);
 *   the environment the process runs in
 */
export async function startServices({ ports = [0], env = process.env } = {}) {
  const ca = await readFile(path.join(AUTHORITY, 'ca.pem'));
  const portArgs = ports.flatMap((port) => ['--port', String(port)]);
  const started = startMarked(SERVICES, ['--cert', path.join(AUTHORITY, 'server.pem'), '--key', path.join(AUTHORITY, 'server.key'), ...portArgs], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const stdout = /** @type {import('node:stream').Readable} */ (started.child.stdout);
  let line;
  try {
    line = await withinLimit(
      new Promise((resolve, reject) => {
        createInterface({ input: stdout }).once('line', resolve);
        started.exited.then((code) => reject(new Error(`test services exited (${code})`)));
      }),
      'the test services to print their ports',
    );
  } catch (error) {
    await started.stop();
    throw error;
  }
  const service = (/** @type {number} */ port) => {
    const origin = `https://127.0.0.1:${port}`;
    /** @param {string} method @param {string} where @param {unknown} [body] */
    const control = (method, where, body) =>
      new Promise((resolve, reject) => {
        const req = request(`${origin}${where}`, { method, ca }, (res) => {
          let text = '';
          res.on('data', (chunk) => (text += chunk));
          res.on('end', () => (res.statusCode === 200 ? resolve(text) : reject(new Error(`${where}: ${res.statusCode} ${text}`))));
        });
        req.on('error', reject);
        req.end(body === undefined ? undefined : JSON.stringify(body));
      });
    return {
      origin,
      port,
      /** Replaces the script with these rules. @param {object[]} rules */
      async script(rules) {
        await control('POST', '/_control/reset');
        await control('POST', '/_control/script', rules);
      },
      /** @returns {Promise<{method: string, path: string, headers: [string, string][], body: string}[]>} */
      async requests() {
        return JSON.parse(String(await control('GET', '/_control/requests')));
      },
      /**
       * Sends a request as a client would, and answers what came back.
       * @param {string} where @param {Record<string, string>} headers @param {unknown} body
       * @returns {Promise<{status: number, contentType: string, text: string}>}
       */
      post(where, headers, body) {
        return new Promise((resolve, reject) => {
          const req = request(`${origin}${where}`, { method: 'POST', ca, headers: { 'content-type': 'application/json', ...headers } }, (res) => {
            let text = '';
            res.on('data', (chunk) => (text += chunk));
            res.on('end', () => resolve({ status: res.statusCode ?? 0, contentType: String(res.headers['content-type'] ?? ''), text }));
          });
          req.on('error', reject);
          req.end(JSON.stringify(body));
        });
      },
    };
  };
  return {
    services: String(line).split(' ').slice(1).map(Number).map(service),
    pid: started.child.pid,
    stop: started.stop,
  };
}

/** The Claude configuration document the brand site serves, pointing the tools at `gatewayOrigin`. */
export function claudeDocumentRule(gatewayOrigin) {
  const document = { baseUrl: gatewayOrigin, env: { ANTHROPIC_MODEL: 'Opus 5.5', ANTHROPIC_SMALL_FAST_MODEL: 'Sonnet 5.5' } };
  return { method: 'GET', path: '/claude/config.json', times: 0, body_json: document };
}

/**
 * The local HTTPS gateway, scripted through its control endpoints.
 * @param {{ port?: number, documentBase?: string }} [options] a fixed port (the window's
 *   compiled-in address), else any; the gateway address the configuration document names, else this service
 */
export async function startGateway({ port: fixed = 0, documentBase } = {}) {
  const started = await startServices({ ports: [fixed] });
  const [service] = started.services;
  return {
    origin: service.origin,
    /**
     * Replaces the script with these rules; as the brand site it also serves the Claude
     * configuration document, which points the tools at this service.
     * @param {...object} rules
     */
    answer: (...rules) => service.script([...rules, claudeDocumentRule(documentBase ?? service.origin)]),
    requests: () => service.requests(),
    stop: started.stop,
  };
}

/**
 * A sandbox profile with the simulated Windows toolbox on PATH and its machine state folder; the
 * developer host's deployment pointed at `origins` (the gateway's origin stands in for any missing).
 * @param {{ gateway: string, site?: string, engine?: string, signup?: string }} origins
 */
export async function makeToolboxProfile(origins) {
  const sandbox = await makeSandbox();
  const state = path.join(sandbox.dir, 'toolbox');
  await mkdir(path.join(state, 'scenario'), { recursive: true });
  const env = {
    ...sandbox.env,
    // The sandbox's address recorder stays first; the toolbox plays the Windows programs.
    PATH: `${path.join(sandbox.dir, 'bin')}:${TOOLBOX}:${path.join(state, 'npm-bin')}:${sandbox.systemBin}`,
    QV_TOOLBOX_STATE: state,
    QV_DEV_GATEWAY_URL: origins.gateway,
    QV_DEV_SITE_URL: origins.site ?? origins.gateway,
    QV_DEV_ENGINE_URL: origins.engine ?? origins.gateway,
    ...(origins.signup ? { QV_DEV_SIGNUP_URL: origins.signup } : {}),
    QV_DEV_CA_FILE: path.join(AUTHORITY, 'ca.pem'),
    LSAN_OPTIONS: `suppressions=${path.join(SOURCE_DIR, 'tests/fixtures/services/openssl-thread-state.supp')}`,
  };
  const home = env.HOME ?? '';
  return {
    dir: sandbox.dir,
    env,
    home,
    state,
    openedAddresses: sandbox.openedAddresses,
    /** The folder ahead of the toolbox on PATH, where the address opener stand-in lives. */
    bin: path.join(sandbox.dir, 'bin'),
    /**
     * Runs one command through the developer host on this machine, as the page would.
     * @param {string} command @param {Record<string, unknown>} args
     */
    async call(command, args) {
      const { stdout } = await run(DEV_HOST(), ['call', command, JSON.stringify(args)], { env });
      return stdout.trim() ? JSON.parse(stdout) : null;
    },
    /** Programs the product ran, in order. */
    async toolboxCalls() {
      const text = await readFile(path.join(state, 'calls.jsonl'), 'utf8').catch(() => '');
      return text
        .split('\n')
        .filter(Boolean)
        .map((l) => JSON.parse(l));
    },
    async terminals() {
      const text = await readFile(path.join(state, 'terminals.jsonl'), 'utf8').catch(() => '');
      return text
        .split('\n')
        .filter(Boolean)
        .map((l) => JSON.parse(l));
    },
    /** @param {string} action @param {string} script bash the toolbox program sources first */
    async scenario(action, script) {
      await writeFile(path.join(state, 'scenario', `${action}.sh`), script);
    },
    /** Lets an action held by a scenario's `tb_await NAME` go on. @param {string} name */
    async signal(name) {
      await mkdir(path.join(state, 'signals'), { recursive: true });
      await writeFile(path.join(state, 'signals', name), '');
    },
    /** @param {string} action */
    async clearScenario(action) {
      await rm(path.join(state, 'scenario', `${action}.sh`), { force: true });
    },
    /** Files in a folder of the profile, by name. @param {string} relative */
    async list(relative) {
      return (await readdir(path.join(home, relative)).catch(() => [])).sort();
    },
    /** @param {string} relative */
    read(relative) {
      return readFile(path.join(home, relative), 'utf8');
    },
    cleanup: sandbox.cleanup,
  };
}

/**
 * One machine: profile, toolbox, stored key and developer host.
 * @param {{ gateway: { origin: string }, key: string, serve?: boolean }} options
 *   `serve` false: no developer host (the real window plays the page's host)
 */
export async function makeMachine({ gateway, key, serve: withServe = true }) {
  const profile = await makeToolboxProfile({ gateway: gateway.origin });
  const { env } = profile;
  await run(DEV_HOST(), ['call', 'store_api_key', JSON.stringify({ apiKey: key })], { env });
  const serve = withServe ? await startDevServe({ env }) : null;
  return {
    ...profile,
    serve,
    async stop() {
      await serve?.stop();
      // Programs the window or a call started in this profile end with it.
      await profile.cleanup();
    },
  };
}
