// The demo machine `./run` starts, proven: the same machine (scripts/demo.mjs starts it through
// demo-machine.mjs) with the real window over it through WebKitWebDriver under Xvfb, walked as a new
// user would; its gateway's verdicts and starting states through the developer host; and the
// runner itself, which must stop everything and leave the user's own HOME as it found it. With
// QV_SCREENSHOT_DIR set, the key moments are saved there as PNGs.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { test } from 'node:test';

import { readJson, storedKey } from '../journey-support.mjs';
import { openWindow, startXvfb, xWindows } from '../window-host.mjs';
import { markedProcesses, startMarked, waitUntil } from '../processes.mjs';
import { DEMO_PORTS, startDemoMachine } from './demo-machine.mjs';

const SOURCE_DIR = process.env.QV_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../../..');
const USER_SETTINGS = path.join(SOURCE_DIR, 'tests/integration/claude_cli/user-settings.json');

/** Everything under a folder, as relative paths. @param {string} dir */
async function contents(dir) {
  return (await readdir(dir, { recursive: true })).sort();
}

/**
 * Runs `body` with HOME pointing at a fresh folder that plays the user's own home; afterwards
 * that folder must still be empty.
 * @param {() => Promise<void>} body
 */
async function withUserHome(body) {
  const userHome = await mkdtemp(path.join(tmpdir(), 'qv-user-home-'));
  const saved = process.env.HOME;
  process.env.HOME = userHome;
  try {
    await body();
    assert.deepEqual(await contents(userHome), [], "the user's own HOME got nothing");
  } finally {
    process.env.HOME = saved;
    await rm(userHome, { recursive: true, force: true });
  }
}

/** @param {() => Promise<unknown>} condition @param {string} what */
const until = (condition, what) => waitUntil(condition, what);

/** The mark every process started in this environment carries (the newest of its marks). */
const markOf = (/** @type {NodeJS.ProcessEnv} */ env) => (env.QV_TEST_MARKS ?? '').split(' ').at(-1) ?? '';

test('the demo machine in the window: paste a key, install Claude Code, test, remove everywhere, sign out', async () => {
  await withUserHome(async () => {
    const machine = await startDemoMachine();
    let window;
    try {
      window = await openWindow({ ...machine.env, TZ: 'UTC' });
      const { session } = window;
      const text = (/** @type {string} */ css) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [css]);
      const shown = (/** @type {string} */ wanted) => session.execute('return document.body.innerText.includes(arguments[0])', [wanted]);
      /** Clicks the enabled button named `name` inside `scope`; the page repaints whole, so it is found afresh. */
      const click = async (/** @type {string} */ name, scope = '') => {
        const xpath = `${scope}//button[normalize-space()="${name}" and not(@disabled)]`;
        for (let attempt = 0; ; attempt += 1) {
          try {
            return await session.click(await session.findByXPath(xpath));
          } catch (error) {
            if (attempt >= 100) throw error;
            await new Promise((resume) => setTimeout(resume, 100));
          }
        }
      };
      const screenshot = async (/** @type {string} */ name) => {
        const dir = process.env.QV_SCREENSHOT_DIR;
        if (!dir) return;
        await mkdir(dir, { recursive: true });
        // The entry slide settles and two frames are painted, so the picture shows the screen at rest.
        await new Promise((resume) => setTimeout(resume, 400));
        await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
        await writeFile(path.join(dir, `demo-${name}.png`), await session.screenshot());
      };
      const paste = async (/** @type {string} */ key) => {
        await until(() => session.execute('return document.activeElement?.id === "paste-key-input"'), 'the key field');
        const input = await session.findElement('#paste-key-input');
        await session.execute('document.getElementById("paste-key-input").value = ""');
        await session.type(input, `${key}\uE007`);
      };

      await until(() => session.execute('return document.querySelector(".screen--home .keystrip--none") !== null'), 'the home screen without a key');
      await click('Já tenho uma chave');
      await paste(machine.keys.refused);
      await until(() => shown('A chave foi recusada.'), 'the refusal');
      await screenshot('key-refused');
      assert.equal(await storedKey(), null);

      await paste(machine.keys.accepted);
      await until(async () => (await text('h1')) === 'Sua chave Quorvane está pronta', 'the key accepted');
      assert.equal(await shown('não consegui testá-la'), false, 'the demo gateway answered');
      assert.equal(await storedKey(), machine.keys.accepted);
      await screenshot('key-ready');
      await click('Escolher uma ferramenta');

      const card = '//*[contains(@class, "card") and @data-target="claude_cli"]';
      await click('Instalar e configurar', card);
      await until(async () => (await text('.pane__scroll > h2')) === 'O Claude Code não está instalado', 'the missing pane');
      await click('Instalar e configurar', '//*[contains(@class, "detail__pane")]');
      await until(async () => (await text('.flow__progress')) === 'Instalando', 'the installer progress');
      await until(async () => /^0 min [1-9]/.test((await text('.flow__elapsed')) ?? ''), 'the elapsed counter');
      await screenshot('installing');
      await until(async () => (await text('.pane__scroll > h2')) === 'Claude Code pronto para usar', 'Claude Code ready');
      const done = await session.execute('return [...document.querySelectorAll(".flow__done li")].map((li) => li.title || li.textContent)');
      assert.match(done[0], /^Configuração gravada em .*settings\.json$/);
      assert.equal(await text('.pane__scroll > .status--ok'), 'Chave testada: funcionando');
      await screenshot('claude-code-ready');
      const settings = await readJson(path.join(machine.home, '.claude/settings.json'));
      assert.equal(settings.env.ANTHROPIC_AUTH_TOKEN, machine.keys.accepted);
      assert.equal(settings.env.ANTHROPIC_BASE_URL, `https://127.0.0.1:${DEMO_PORTS.gateway}`);
      assert.ok(existsSync(path.join(machine.home, '.local/bin/claude.exe')), 'installed by the simulated script');

      await click('Voltar ao início');
      await click('Conta');
      await until(() => shown('Claude Code: Configurado com o Quorvane'), 'the account screen');
      await click('Remover o Quorvane de tudo');
      await click('Remover de todas', '//dialog[@open]');
      await until(async () => (await text('.detail__pane h2')) === 'Ferramentas sem o Quorvane: 1 de 1', 'the removal');
      await screenshot('removed-everywhere');
      assert.equal((await readJson(path.join(machine.home, '.claude/settings.json'))).env?.ANTHROPIC_AUTH_TOKEN, undefined);

      await click('Voltar');
      await click('Sair desta conta');
      await until(async () => (await text('.detail__pane h2')) === 'Sair desta conta?', 'the sign-out question');
      await screenshot('sign-out');
      await click('Sair desta conta', '//*[contains(@class, "actions")]');
      await until(() => shown('Você saiu da conta.'), 'the sign-out notice');
      await until(() => session.execute('return document.querySelector(".card[data-target=claude_cli]") !== null'), 'the start screen');
      await screenshot('signed-out');
      assert.equal(await storedKey(), null);
      const markup = await session.execute('return document.documentElement.outerHTML');
      assert.equal(markup.includes(machine.keys.accepted), false, 'the key is nowhere in the page');
    } finally {
      await window?.close();
      // With the window closed only the machine's services still run: nothing the window or the
      // tools it ran started outlives it.
      const left = (await markedProcesses(markOf(machine.env))).map((p) => p.pid);
      await machine.stop();
      assert.deepEqual(left, [machine.services.pid]);
    }
    assert.deepEqual(await markedProcesses(markOf(machine.env)), [], 'everything the machine ran has ended');
    assert.equal(existsSync(machine.dir), false, 'the sandbox is gone');
  });
});

test('the demo gateway accepts only its own key, and each starting state is what it says', async () => {
  const cases = [
    { state: 'fresh', claude_cli: { install: 'not_installed', configuration: 'none' }, claude_app: { install: 'not_installed' } },
    { state: 'claude-code-other', claude_cli: { install: 'installed', configuration: 'other' }, claude_app: { install: 'not_installed' } },
    { state: 'claude-desktop', claude_cli: { install: 'not_installed', configuration: 'none' }, claude_app: { install: 'installed' } },
  ];
  for (const expected of cases) {
    await withUserHome(async () => {
      const machine = await startDemoMachine({ state: /** @type {any} */ (expected.state) });
      try {
        const verdict = async (/** @type {string} */ apiKey) => (await machine.call('probe_candidate_key', { apiKey })).status;
        assert.deepEqual([await verdict(machine.keys.accepted), await verdict(machine.keys.refused)], ['ok', 'rejected'], expected.state);
        // A streamed turn, as Claude Code asks for one: an event stream that ends the message.
        const turn = await machine.services.gateway.post(
          '/v1/messages',
          { authorization: `Bearer ${machine.keys.accepted}` },
          { model: 'm', max_tokens: 8, stream: true, messages: [{ role: 'user', content: 'ok' }] },
        );
        const events = [...turn.text.matchAll(/^event: (\S+)$/gm)].map((m) => m[1]);
        assert.deepEqual(
          [turn.status, turn.contentType, events[0], events.at(-1)],
          [200, 'text/event-stream', 'message_start', 'message_stop'],
          `${expected.state}: the gateway streams its answer`,
        );
        for (const id of /** @type {const} */ (['claude_cli', 'claude_app'])) {
          const detected = await machine.call('detect_target', { id });
          for (const [field, value] of Object.entries(expected[id])) assert.equal(detected[field], value, `${expected.state} ${id}.${field}`);
        }
        if (expected.state === 'claude-code-other') {
          assert.equal(await machine.read('.claude/settings.json'), await readFile(USER_SETTINGS, 'utf8'));
        }
        const installs = (await machine.toolboxCalls()).filter((c) => c.argv[0] === 'install' || c.argv.join(' ').includes('irm '));
        assert.deepEqual(installs, [], 'the starting state leaves no installer call in the log the product writes to');
      } finally {
        await machine.stop();
      }
    });
  }
});

test('the demo runner serves the page, prints its keys, and stops everything it started', async () => {
  for (const keep of [false, true]) {
    await withUserHome(async () => {
      const started = startMarked(process.execPath, [path.join(SOURCE_DIR, 'scripts/demo.mjs'), ...(keep ? ['--keep'] : []), 'serve'], {
        env: { ...process.env, QV_SOURCE_DIR: SOURCE_DIR },
        stdio: ['ignore', 'pipe', 'inherit'],
      });
      const runner = started.child;
      const exited = started.exited;
      /** @type {string[]} */
      const lines = [];
      const reader = createInterface({ input: runner.stdout });
      reader.on('line', (line) => lines.push(line));
      const outputEnded = new Promise((resolve) => reader.once('close', resolve));
      const after = (/** @type {string} */ prefix) =>
        lines
          .find((l) => l.includes(prefix))
          ?.split(prefix)[1]
          ?.trim();
      try {
        await until(async () => after('Open in a browser on this machine:') !== undefined || runner.exitCode !== null, 'the served address');
        const address = after('Open in a browser on this machine:') ?? '';
        assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/\?secret=/);
        assert.match(after('a key the gateway accepts:') ?? '', /^sk-/);
        assert.match(after('a key the gateway refuses:') ?? '', /^sk-/);
        const home = after('sandbox profile:') ?? '';
        assert.ok(existsSync(home), home);
        assert.equal((await fetch(address)).status, 200);
        runner.kill('SIGINT');
        assert.equal(await exited, 0);
        await outputEnded;
        const sandbox = path.dirname(home);
        assert.deepEqual(await markedProcesses(started.mark), [], 'everything the runner started has ended');
        if (keep) {
          assert.equal(after('Sandbox kept:'), sandbox);
          assert.ok(existsSync(home), 'kept');
          await rm(sandbox, { recursive: true, force: true });
        } else {
          assert.equal(existsSync(sandbox), false, 'the sandbox is gone');
        }
      } finally {
        await started.stop();
      }
    });
  }
});

test("./run's chain: the window in a private keyring session, closed, leaves the user's HOME and processes as they were", async () => {
  await withUserHome(async () => {
    const xvfb = await startXvfb();
    const keyring = path.join(SOURCE_DIR, 'tests/integration/support/in-private-keyring.sh');
    const env = { ...process.env, QV_SOURCE_DIR: SOURCE_DIR, QV_PRIVATE_KEYRING_TIMEOUT: '0', DISPLAY: xvfb.display };
    delete env.WAYLAND_DISPLAY;
    // A session of its own, as ./run starts it: the bus's on-demand services see this HOME too.
    delete env.DBUS_SESSION_BUS_ADDRESS;
    const started = startMarked('bash', [keyring, process.execPath, path.join(SOURCE_DIR, 'scripts/demo.mjs')], {
      env,
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    try {
      await until(async () => (await xWindows(xvfb.display, 'Quorvane Setup')).length > 0, 'the window');
      const [window] = (await markedProcesses(started.mark)).filter((p) => p.command.split(' ')[0].endsWith('/quorvane-setup'));
      assert.ok(window, 'the window runs');
      process.kill(window.pid, 'SIGTERM');
      assert.equal(await started.exited, 0);
      assert.deepEqual(await markedProcesses(started.mark), [], 'everything ./run started has ended');
    } finally {
      await started.stop();
      await xvfb.stop();
    }
  });
});
