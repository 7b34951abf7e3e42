// The main journey in the real window under Xvfb, driven through WebKitWebDriver: Claude Code
// missing → "Instalar e configurar" → installing with progress → configured → key tested → done
// pane → "Abrir". The window reaches the local gateway at its compiled-in address. With
// QV_SCREENSHOT_DIR set, each pane is saved there as a PNG.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { waitUntil } from '../processes.mjs';
import { openWindow } from '../window-host.mjs';
import { GatewayReplies, makeMachine, startGateway } from './machine.mjs';

const KEY = ['sk', 'wndw', 'Zq9x', '5c2e'].join('-');
// The local deployment's gateway address, compiled into the window.
const GATEWAY_PORT = 47803;

const SITE_PORT = 47801;
const SETTINGS_BEFORE = '{\n  "theme": "dark"\n}\n';

let gateway;
let site;
let machine;
let window;
before(async () => {
  gateway = await startGateway({ port: GATEWAY_PORT });
  await gateway.answer(GatewayReplies.accept);
  site = await startGateway({ port: SITE_PORT, documentBase: gateway.origin });
  await site.answer();
  machine = await makeMachine({ gateway, key: KEY, serve: false });
  // The installer runs until the window has shown it under way.
  await machine.scenario('install-script', 'echo "Baixando o Claude Code"; tb_await installed\n');
  await mkdir(path.join(machine.home, '.claude'), { recursive: true });
  await writeFile(path.join(machine.home, '.claude/settings.json'), SETTINGS_BEFORE);
  window = await openWindow(machine.env);
});
after(async () => {
  await window?.close();
  await machine?.stop();
  await site?.stop();
  await gateway?.stop();
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** @param {() => Promise<boolean>} condition @param {string} what */
const waitFor = (condition, what) => waitUntil(condition, what);

const phase = () => window.session.execute('return document.querySelector(".detail")?.dataset.phase ?? null');
const waitPhase = (name) => waitFor(async () => (await phase()) === name, `phase ${name}`);

/** Clicks, as a user would, the first button whose text is `text`. */
async function clickButton(text, scope = 'document') {
  const found = await window.session.execute(
    `const b = [...${scope}.querySelectorAll('button')].find((el) => el.textContent === arguments[0] && !el.disabled);
     document.getElementById('qv-click')?.removeAttribute('id');
     if (b) b.id = 'qv-click';
     return Boolean(b);`,
    [text],
  );
  assert.ok(found, `no enabled button "${text}"`);
  await window.session.click(await window.session.findElement('#qv-click'));
}

async function screenshot(name) {
  const dir = process.env.QV_SCREENSHOT_DIR;
  if (!dir) return;
  await mkdir(dir, { recursive: true });
  // Let the entry animation settle and two frames be painted, so the picture shows the pane at rest.
  await sleep(400);
  await window.session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
  await writeFile(path.join(dir, `flow-window-${name}.png`), await window.session.screenshot());
}

const paneTitle = () => window.session.execute('return document.querySelector(".pane__scroll > h2")?.textContent ?? ""');
const doneList = () => window.session.execute('return [...document.querySelectorAll(".flow__done li")].map((li) => li.title || li.textContent)');

test('Claude Code from missing to open, in the window', async () => {
  const { session } = window;
  await waitFor(
    async () => session.execute('const b = document.querySelector(".card[data-target=claude_cli] .btn"); return Boolean(b && !b.disabled)'),
    'the Claude Code card',
  );
  await clickButton('Instalar e configurar', 'document.querySelector(".card[data-target=claude_cli]")');
  await waitPhase('missing');
  assert.equal(await paneTitle(), 'O Claude Code não está instalado');
  await screenshot('missing');

  await clickButton('Instalar e configurar', 'document.querySelector(".detail__pane")');
  await waitPhase('installing');
  assert.equal(await paneTitle(), 'Instalando o Claude Code…');
  await waitFor(
    async () => (await session.execute('return document.querySelector(".flow__progress")?.textContent')) === 'Instalando',
    'the installer progress',
  );
  await waitFor(
    async () => /^0 min [1-9]/.test(await session.execute('return document.querySelector(".flow__elapsed")?.textContent ?? ""')),
    'the elapsed counter',
  );
  assert.equal(await session.execute('return document.querySelector(".linkbtn--back").disabled'), true);
  await screenshot('installing');
  await machine.signal('installed');

  await waitPhase('done');
  assert.equal(await paneTitle(), 'Claude Code pronto para usar');
  const lines = await doneList();
  assert.match(lines[0], /^Configuração gravada em .*settings\.json$/);
  assert.match(lines[1], /^Backup da configuração anterior em .*settings\.json\.bak-\d{8}-\d{6}$/);
  assert.equal(lines.length, 2);
  assert.equal(await session.execute('return document.querySelector(".pane__scroll > .status--ok")?.textContent'), 'Chave testada: funcionando');
  // The installer left its folder off the Path: the app put it there, for terminals opened from now on.
  assert.deepEqual(await session.execute('return [...document.querySelectorAll(".flow__warnings li")].map((li) => li.textContent)'), [
    'Terminais abertos antes de agora ainda não encontram o comando claude; abra um novo terminal para usá-lo',
  ]);
  await screenshot('done');
  await session.execute('document.querySelector(".next details").open = true');
  assert.equal(await session.execute('return document.querySelector(".codeblock__code").textContent'), 'claude');

  await clickButton('Abrir', 'document.querySelector(".detail__pane")');
  await waitFor(async () => (await machine.terminals()).length > 0, 'a terminal running claude');
  // The terminal reaches the tool the app found, though its Path comes from the registry.
  assert.deepEqual(
    (await machine.terminals()).map((terminal) => terminal.reaches),
    [path.join(machine.home, '.local/bin/claude.exe')],
  );
  assert.ok(existsSync(path.join(machine.home, '.local/bin/claude.exe')));
  const settings = JSON.parse(await machine.read('.claude/settings.json'));
  assert.equal(settings.theme, 'dark');
  assert.equal(settings.env.ANTHROPIC_AUTH_TOKEN, KEY);
  assert.equal(settings.env.ANTHROPIC_BASE_URL, gateway.origin);
});
