// The demo machine: the journeys' simulated machine on the ports the local deployment names, so
// the window (which reads no configuration) finds its site, gateway and downloads there. `./run`
// starts it through scripts/demo.mjs; the demo journey starts the very same one.
//
// Believable rather than scripted per test: the gateway accepts this run's demo keys and refuses
// any other, the site serves the tools page and the Claude document, installers take a few
// seconds, and running a tool leaves the files a real first run leaves.
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { copyFile, mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { streamedTurnRule } from '../../fixtures/services/streamed-turn.mjs';
import { claudeDocumentRule, makeToolboxProfile, startServices } from './machine.mjs';

const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../../..');

/** The local deployment's services (deploy/local.cmake), in the order they are started. */
export const DEMO_PORTS = Object.freeze({ site: 47801, engine: 47802, gateway: 47803, signup: 47804, downloads: 47805 });

/** A key of this run; made at run time so that no key-shaped text sits in the sources. */
function demoKey() {
  return ['sk', 'qv', 'demo', randomBytes(12).toString('hex')].join('-');
}

const TOOLS_PAGE = `<!doctype html>
<html lang="pt-BR"><meta charset="utf-8"><title>Ferramentas — Quorvane</title>
<h1>Ferramentas</h1>
<p>Use sua chave Quorvane no Claude Code e no app Claude. (Página da demonstração local.)</p>
</html>
`;
const INSTALL_SCRIPT = `# Claude Code installer (local demonstration copy)\nWrite-Output "Installing Claude Code"\n`;

// What the simulated installers and first runs do on this machine. The toolbox sources these
// before its default effect (see tests/fixtures/toolbox/README.md).
const SCENARIOS = {
  // The install script takes a few seconds, so the page's progress is there to see.
  'install-script': `for step in "Baixando o Claude Code 2.1.3" "Verificando a assinatura" "Instalando em $TB_HOME/.local/bin"; do
  echo "$step"
  sleep 1.5
done
`,
  'winget-install': `echo "Found Claude [Anthropic.Claude] Version 0.14.10"
echo "Downloading https://127.0.0.1:${DEMO_PORTS.downloads}/claude/download"
sleep 2
echo "Starting package install..."
sleep 1
`,
  // A real first run of either tool leaves its own data in the profile.
  terminal: `mkdir -p "$TB_HOME/.claude"
[[ -f "$TB_HOME/.claude.json" ]] || printf '{\\n  "numStartups": 1\\n}\\n' >"$TB_HOME/.claude.json"
`,
  start: `mkdir -p "$TB_APPDATA/Claude"
[[ -f "$TB_APPDATA/Claude/config.json" ]] || printf '{\\n  "locale": "pt-BR"\\n}\\n' >"$TB_APPDATA/Claude/config.json"
`,
};

// The Windows version values the registry stand-in holds: a current Windows 11.
const REGISTRY = {
  HKEY_LOCAL_MACHINE: {
    'SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion': {
      CurrentMajorVersionNumber: { type: 'REG_DWORD', data: 10 },
      CurrentMinorVersionNumber: { type: 'REG_DWORD', data: 0 },
      CurrentBuildNumber: { type: 'REG_SZ', data: '22631' },
    },
  },
};

/** Starting states of the machine, by name: what is on it before the window opens. */
export const DEMO_STATES = Object.freeze({
  fresh: { about: 'nothing installed', prepare: async () => {} },
  'claude-code-other': {
    about: 'Claude Code installed, configured by someone else for another gateway',
    prepare: async (/** @type {DemoProfile} */ profile) => {
      await installWith(profile, 'install-script');
      await mkdir(path.join(profile.home, '.claude'), { recursive: true });
      await copyFile(path.join(SOURCE_DIR, 'tests/integration/claude_cli/user-settings.json'), path.join(profile.home, '.claude/settings.json'));
      await writeFile(path.join(profile.home, '.claude.json'), '{\n  "numStartups": 12\n}\n');
    },
  },
  'claude-desktop': {
    about: 'the Claude desktop app installed and running',
    prepare: async (/** @type {DemoProfile} */ profile) => {
      await installWith(profile, 'winget-install');
      const executable = path.join(profile.env.LOCALAPPDATA ?? '', 'AnthropicClaude', 'claude.exe');
      await mkdir(path.join(profile.state, 'running'), { recursive: true });
      await writeFile(path.join(profile.state, 'running', 'claude'), `${executable}\n`);
      await mkdir(path.join(profile.env.APPDATA ?? path.join(profile.home, 'AppData/Roaming'), 'Claude'), { recursive: true });
    },
  },
});

/** @typedef {Awaited<ReturnType<typeof makeToolboxProfile>>} DemoProfile */

/**
 * Puts a tool on the machine as its installer would, without the installer's pause and without
 * leaving a trace in the log of programs the product ran.
 * @param {DemoProfile} profile @param {'install-script' | 'winget-install'} how
 */
async function installWith(profile, how) {
  const toolbox = path.join(SOURCE_DIR, 'tests/fixtures/toolbox');
  const state = path.join(profile.dir, 'preinstall');
  const env = { ...profile.env, QV_TOOLBOX_STATE: state };
  /** @type {[string, string[]]} */
  const args =
    how === 'install-script'
      ? [path.join(toolbox, 'powershell.exe'), ['-Command', `irm https://127.0.0.1:${DEMO_PORTS.downloads}/claude/install.ps1 | iex`]]
      : [path.join(toolbox, 'winget'), ['install', '--id', 'Anthropic.Claude']];
  await promisify(execFile)(...args, { env });
  await rm(state, { recursive: true, force: true });
}

/**
 * Starts the demo machine: a sandbox profile in a fresh folder with the toolbox on PATH, the local
 * services on their fixed ports, scripted as the real ones answer.
 * @param {{ state?: keyof typeof DEMO_STATES }} [options]
 */
export async function startDemoMachine({ state = 'fresh' } = {}) {
  const chosen = DEMO_STATES[state];
  if (!chosen) throw new Error(`unknown machine state "${state}"; known: ${Object.keys(DEMO_STATES).join(', ')}`);
  const origin = (/** @type {number} */ port) => `https://127.0.0.1:${port}`;
  const profile = await makeToolboxProfile({
    gateway: origin(DEMO_PORTS.gateway),
    site: origin(DEMO_PORTS.site),
    engine: origin(DEMO_PORTS.engine),
    signup: `${origin(DEMO_PORTS.signup)}/functions/v1/cli-signup`,
  });
  // Inside a private bus session GTK would start an accessibility bus that outlives the window.
  Object.assign(profile.env, { NO_AT_BRIDGE: '1' });
  /** @type {Awaited<ReturnType<typeof startServices>> | undefined} */
  let running;
  try {
    await Promise.all(Object.entries(SCENARIOS).map(([action, script]) => profile.scenario(action, script)));
    await writeFile(path.join(profile.home, '.quorvane-registry.json'), `${JSON.stringify(REGISTRY, null, 2)}\n`, { mode: 0o600 });
    await chosen.prepare(profile);
    running = await startServices({ ports: Object.values(DEMO_PORTS), env: profile.env });
    const [site, engine, gateway, signup, downloads] = running.services;
    const keys = { accepted: demoKey(), refused: demoKey() };
    await gateway.script([
      // Streamed as the real gateway streams, so that the real Claude Code can talk to it too.
      streamedTurnRule({ request_headers: { Authorization: `Bearer ${keys.accepted}` } }),
      {
        method: 'POST',
        path: '/v1/messages',
        times: 0,
        status: 401,
        body_json: { type: 'error', error: { type: 'authentication_error', message: 'invalid x-api-key' } },
      },
    ]);
    await site.script([
      claudeDocumentRule(gateway.origin),
      { method: 'GET', path: '/ferramentas.html', times: 0, content_type: 'text/html; charset=utf-8', body: TOOLS_PAGE },
    ]);
    await downloads.script([
      { method: 'GET', path: '/claude/install.ps1', times: 0, content_type: 'text/plain; charset=utf-8', body: INSTALL_SCRIPT },
    ]);
    // Sign-up happens on the brand's page in the user's own browser, which the demo does not play.
    await engine.script([]);
    await signup.script([]);
    const services = running;
    return {
      ...profile,
      machineState: state,
      keys,
      services: { site, engine, gateway, signup, downloads, pid: services.pid },
      /** Stops the services; removes the sandbox unless `keep`. */
      async stop({ keep = false } = {}) {
        await services.stop();
        if (!keep) await profile.cleanup();
      },
    };
  } catch (error) {
    await running?.stop();
    await profile.cleanup();
    throw error;
  }
}
