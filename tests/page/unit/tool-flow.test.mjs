import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ToolFlow } from '../../../ui/assets/flow/tool-flow.js';
import { makeContext, settle } from './support.mjs';

const MISSING = { install: 'not_installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const OURS = { install: 'installed', configuration: 'vantrel', disk_key_masked: 'sk-****disk', incomplete_reason: null };
const INSTALLED = { install: 'installed', configuration: 'none', disk_key_masked: null, incomplete_reason: null };
const REPORT = { restart_required: false, files: ['/h/.claude/settings.json'], backups: ['/h/.claude/settings.json.bak-1'], warnings: [] };

/**
 * A flow over a scripted native side whose progress subscription can be fed, with a record of
 * every paint, of the busy flag as each command was called, and of the restart questions.
 */
function harness(script, { id = 'claude_cli', account = { status: 'ok', masked: 'sk-****abcd', checkedAt: 1 }, restart = [] } = {}) {
  const made = makeContext(script);
  const { ctx, services } = made;
  ctx.store.set({ account });
  const listeners = new Set();
  let subscriptions = 0;
  services.listen = (event, handler) => {
    assert.equal(event, 'setup-progress');
    subscriptions += 1;
    listeners.add(handler);
    return () => listeners.delete(handler);
  };
  const busyAtCall = [];
  const invoke = services.invoke.bind(services);
  services.invoke = (command, args) => {
    busyAtCall.push([command, ctx.store.state.busy]);
    return invoke(command, args);
  };
  const paints = [];
  const busyAtPaint = [];
  const asked = [];
  const flow = new ToolFlow(ctx, id, undefined, {
    paint: (kind) => {
      paints.push([kind, flow.state.phase]);
      busyAtPaint.push(ctx.store.state.busy);
    },
    askRestart: async (ids) => {
      asked.push(ids);
      return restart;
    },
    text: (key) => `<${key}>`,
  });
  const emit = (event) => [...listeners].forEach((handler) => handler(event));
  return { ...made, flow, emit, listeners, paints, busyAtPaint, asked, busyAtCall, subscriptions: () => subscriptions };
}

const commands = (services) => services.calls.map((c) => c.command);

test('the main journey: missing, install with progress, configure and a fresh test, without letting go of the page', async () => {
  let detected = MISSING;
  const h = harness({
    detect_target: () => detected,
    install_target: 'hold',
    configure_target: () => REPORT,
    probe_key: () => ({ verdict: 'accepted' }),
  });
  const { flow, services, ctx } = h;
  await flow.check();
  assert.equal(flow.state.phase, 'missing');
  assert.equal(flow.state.installSkipped, false);

  const running = flow.install();
  await settle();
  assert.equal(flow.state.phase, 'installing');
  assert.equal(ctx.store.state.busy, true);
  h.emit({ target: 'claude_app', step: 'installing', message: 'not mine', elapsed_secs: 99 });
  h.emit({ target: 'claude_cli', step: 'installing', message: 'Baixando o instalador…', elapsed_secs: 12 });
  assert.deepEqual([flow.state.progressMessage, flow.state.elapsed], ['Baixando o instalador…', 12]);
  assert.deepEqual(h.paints.at(-1), ['progress', 'installing'], 'a progress message rewrites only its text');
  // The counter ticks once a second on its own.
  const tick = h.timers.at(-1);
  assert.equal(tick.ms, 1000);
  tick.fn();
  assert.equal(flow.state.elapsed, 13);
  assert.deepEqual(h.paints.at(-1), ['elapsed', 'installing']);

  detected = OURS;
  services.pending.shift().resolve({ status: 'installed' });
  await running;
  assert.equal(flow.state.phase, 'done');
  assert.deepEqual(flow.state.report, { ...REPORT, deleted: [], changed: true });
  assert.equal(flow.state.testedAt, 1_000_000);
  assert.equal(h.listeners.size, 0, 'the subscription ends with the installation');
  assert.equal(h.subscriptions(), 1);
  assert.deepEqual(commands(services), ['detect_target', 'install_target', 'configure_target', 'probe_key', 'detect_target']);
  assert.deepEqual(services.calls[3].args, { id: 'claude_cli', fresh: true });
  assert.deepEqual(
    h.busyAtCall.map(([c, busy]) => `${c}:${busy}`),
    ['detect_target:false', 'install_target:true', 'configure_target:true', 'probe_key:true', 'detect_target:false'],
  );
  assert.equal(ctx.store.state.busy, false);
  assert.deepEqual(ctx.store.state.account, { status: 'ok', masked: 'sk-****abcd', checkedAt: 1_000_000 });
  // The timer stopped: a late tick changes nothing.
  tick.fn();
  assert.equal(flow.state.elapsed, 13);
  assert.equal(h.flow.state.installSkipped, false, 'a real installation shows the install step as done');
});

test('installation endings: an opened page waits for the user, an existing tool is skipped', async () => {
  const opened = harness({ detect_target: () => MISSING, install_target: () => ({ status: 'opened_page' }) });
  await opened.flow.check();
  await opened.flow.install();
  assert.deepEqual([opened.flow.state.phase, opened.flow.state.openedPage], ['missing', true]);
  assert.equal(opened.ctx.store.state.busy, false);
  assert.deepEqual(commands(opened.services), ['detect_target', 'install_target'], 'nothing is configured');

  const already = harness({
    detect_target: () => MISSING,
    install_target: () => ({ status: 'already_installed' }),
    configure_target: () => REPORT,
    probe_key: () => ({ verdict: 'offline' }),
  });
  await already.flow.check();
  await already.flow.install();
  assert.deepEqual([already.flow.state.phase, already.flow.state.installSkipped], ['untested', true]);
  assert.deepEqual(already.ctx.store.state.account.status, 'ok', 'no verdict leaves the account alone');
});

test('the restart question after configuring the desktop app: its warnings join the report', async () => {
  for (const restart of [['Configuração salva. Feche o Claude Desktop…'], ['O app reabriu sem o modo Gateway']]) {
    const h = harness(
      {
        detect_target: () => INSTALLED,
        configure_target: () => ({ ...REPORT, restart_required: true, warnings: ['ANTHROPIC_API_KEY'] }),
        probe_key: () => ({ verdict: 'accepted' }),
      },
      { id: 'claude_app', restart },
    );
    await h.flow.check();
    await h.flow.configure();
    assert.deepEqual(h.asked, [['claude_app']]);
    assert.equal(h.flow.state.phase, 'done');
    assert.deepEqual(h.flow.state.report.warnings, ['ANTHROPIC_API_KEY', ...restart]);
  }
});

test('key test verdicts reach the account; a rejected key fails the test step', async () => {
  const cases = [
    ['accepted', 'done', 'ok'],
    ['trial_ended', 'trial_ended', 'trial_ended'],
    ['rejected', 'error', 'rejected'],
    ['offline', 'untested', 'ok'],
  ];
  for (const [verdict, phase, account] of cases) {
    const h = harness({ detect_target: () => OURS, probe_key: () => ({ verdict }) });
    await h.flow.check();
    await h.flow.test(false);
    assert.equal(h.flow.state.phase, phase, verdict);
    assert.equal(h.ctx.store.state.account.status, account, verdict);
    assert.equal(h.flow.state.retesting, true);
    if (verdict === 'rejected') {
      assert.deepEqual(h.flow.state.error, {
        kind: 'key_rejected',
        message: '<flow.error.keyRejected>',
        // Its key too: the banner words it again in the language shown later.
        code: 'flow.error.keyRejected',
        params: {},
        step: 'test',
        keyRejected: true,
        leftovers: [],
      });
      assert.deepEqual(
        h.logged.map((l) => l.text),
        ['Falha em test (claude_cli)'],
      );
    }
  }
});

test('every failing step ends in the error pane with its step, the page free and the timer stopped', async () => {
  const boom = { kind: 'failed', message: 'Falhou: 1603', leftovers: ['C:/x'] };
  const reject = () => {
    throw boom;
  };
  const cases = [
    ['check', { detect_target: reject }, (f) => f.check()],
    ['install', { detect_target: () => MISSING, install_target: reject }, (f) => f.install()],
    ['configure', { detect_target: () => INSTALLED, configure_target: reject }, (f) => f.configure()],
    ['test', { detect_target: () => OURS, probe_key: reject }, (f) => f.test(false)],
    ['remove', { detect_target: () => OURS, unconfigure_target: reject }, (f) => f.remove()],
    ['uninstall', { detect_target: () => INSTALLED, uninstall_target: reject }, (f) => f.uninstall()],
  ];
  for (const [step, script, act] of cases) {
    const h = harness(script);
    if (step !== 'check') await h.flow.check();
    await act(h.flow);
    assert.equal(h.flow.state.phase, 'error', step);
    assert.deepEqual(h.flow.state.error, { kind: 'failed', message: 'Falhou: 1603', step, keyRejected: false, leftovers: ['C:/x'] }, step);
    assert.equal(h.ctx.store.state.busy, false, step);
    assert.equal(h.listeners.size, 0, `${step}: no subscription left`);
    assert.ok(
      h.logged.some((l) => l.text === `Falha em ${step} (claude_cli)`),
      step,
    );
    const ticks = h.timers.length;
    h.timers.forEach((t) => t.fn());
    assert.equal(h.timers.length, ticks, `${step}: no timer keeps running`);
  }
});

test('retry runs the failed step again', async () => {
  let fail = true;
  const h = harness({
    detect_target: () => INSTALLED,
    uninstall_target: () => {
      if (fail) throw { kind: 'in_use', message: 'em uso' };
      return { status: 'uninstalled', leftovers: [] };
    },
  });
  await h.flow.check();
  await h.flow.uninstall();
  assert.equal(h.flow.state.error.step, 'uninstall');
  fail = false;
  await h.flow.retry();
  assert.equal(h.flow.state.phase, 'uninstalled');
  assert.deepEqual(
    commands(h.services).filter((c) => c.endsWith('_target') && c !== 'detect_target'),
    ['uninstall_target', 'uninstall_target'],
  );
});

test('uninstalling a tool we configured removes our configuration first; a failed removal uninstalls nothing', async () => {
  const ok = harness({
    detect_target: () => OURS,
    unconfigure_target: () => ({ ...REPORT, restart_required: true, changed: true }),
    uninstall_target: () => ({ status: 'already_absent', leftovers: ['/h/.claude'] }),
  });
  await ok.flow.check();
  await ok.flow.uninstall();
  assert.deepEqual(commands(ok.services).slice(1, 3), ['unconfigure_target', 'uninstall_target']);
  assert.deepEqual(ok.asked, [], 'the removal before an uninstallation asks no restart question');
  assert.deepEqual([ok.flow.state.phase, ok.flow.state.absent, ok.flow.state.leftovers], ['uninstalled', true, ['/h/.claude']]);
  assert.equal(ok.subscriptions(), 1, 'only the uninstallation follows progress');

  const failed = harness({ detect_target: () => OURS, unconfigure_target: () => Promise.reject({ kind: 'io', message: 'negado' }) });
  await failed.flow.check();
  await failed.flow.uninstall();
  assert.equal(failed.flow.state.error.step, 'remove');
  assert.equal(failed.flow.state.railIndex, 0);
  assert.ok(!commands(failed.services).includes('uninstall_target'));
  assert.equal(failed.ctx.store.state.busy, false);
});

test('a removal follows its steps on the rail and answers the restart question for apps', async () => {
  const h = harness({ detect_target: () => OURS, unconfigure_target: 'hold' }, { id: 'claude_app', restart: ['feche o app'] });
  await h.flow.check();
  const running = h.flow.remove();
  await settle();
  assert.deepEqual(
    [h.flow.state.phase, h.flow.state.progressMessage, h.flow.state.railIndex],
    ['removing', { message: '<remove.backingUp>', code: 'remove.backingUp', params: {} }, 0],
  );
  h.emit({ target: 'claude_app', step: 'unconfiguring', message: '', elapsed_secs: null });
  assert.equal(h.flow.state.railIndex, 1);
  h.services.pending.shift().resolve({ ...REPORT, restart_required: true, changed: false });
  await running;
  assert.deepEqual([h.flow.state.phase, h.flow.state.removeReport.changed], ['removed', false]);
  assert.deepEqual(h.flow.state.removeReport.warnings, ['feche o app']);
  assert.equal(h.ctx.store.state.busy, false);
});

test('closing the desktop app before uninstalling: a failed close is an uninstall failure', async () => {
  const h = harness(
    {
      detect_target: () => INSTALLED,
      close_target: () => Promise.reject('sem resposta'),
      uninstall_target: () => ({ status: 'uninstalled', leftovers: [] }),
    },
    { id: 'claude_app' },
  );
  await h.flow.check();
  await h.flow.closeAndUninstall();
  assert.deepEqual([h.flow.state.error.step, h.flow.state.error.kind], ['uninstall', 'unknown']);
  h.services.invoke = ((inner) => (c, a) => (c === 'close_target' ? Promise.resolve(null) : inner(c, a)))(h.services.invoke);
  await h.flow.closeAndUninstall();
  assert.equal(h.flow.state.phase, 'uninstalled');
});

test('the entry check waits for the stored key when it is unknown and for the written key when judged', async () => {
  const h = harness(
    {
      key_status: () => ({ status: 'none', key_masked: null }),
      detect_target: () => OURS,
      probe_disk_key: 'hold',
    },
    { account: { status: 'checking', masked: null, checkedAt: null } },
  );
  const checking = h.flow.check();
  await settle();
  assert.deepEqual(commands(h.services).slice(0, 2), ['key_status', 'detect_target']);
  assert.equal(h.flow.state.phase, 'checking', 'the written key is judged: its verdict comes first');
  h.services.pending.shift().resolve({ status: 'rejected', key_masked: 'sk-****disk' });
  await checking;
  assert.equal(h.flow.state.phase, 'configured');
  assert.equal(h.ctx.store.state.diskKey.claude_cli.verdict, 'rejected');
});

test('a disposed flow repaints nothing, ignores late answers and frees the page', async () => {
  const h = harness({ detect_target: () => MISSING, install_target: 'hold' });
  await h.flow.check();
  const running = h.flow.install();
  await settle();
  const paints = h.paints.length;
  h.flow.dispose();
  assert.equal(h.ctx.store.state.busy, false);
  assert.equal(h.listeners.size, 0);
  h.timers.forEach((t) => t.fn());
  h.services.pending.shift().resolve({ status: 'installed' });
  await running;
  assert.equal(h.paints.length, paints);
  assert.equal(h.flow.state.phase, 'installing');
  assert.deepEqual(commands(h.services), ['detect_target', 'install_target'], 'nothing runs after disposal');
});

test('adopting the written key: success marks it adopted, failure keeps the message in the notice', async () => {
  for (const [answer, adopted, adoptError] of [
    [() => 'sk-****disk', true, ''],
    [() => Promise.reject({ kind: 'keystore', message: 'Cofre indisponível' }), false, 'Cofre indisponível'],
  ]) {
    const h = harness(
      {
        detect_target: () => OURS,
        probe_disk_key: () => ({ status: 'ok', key_masked: 'sk-****disk' }),
        adopt_disk_key: answer,
        key_status: () => ({ status: 'ok', key_masked: 'sk-****disk' }),
      },
      { account: { status: 'none', masked: null, checkedAt: 1 } },
    );
    await h.flow.check();
    await h.flow.adopt();
    assert.deepEqual([h.flow.state.adopted, h.flow.state.adoptError], [adopted, adoptError]);
    assert.equal(h.ctx.store.state.busy, false);
    assert.equal(h.flow.state.phase, 'configured');
  }
});

test('opening from the open-error panel: success returns to configured, failure stays there', async () => {
  let fails = true;
  const h = harness({
    detect_target: () => OURS,
    make_project_folder: () => ({ folder: '/home/ana/Documents/Claude' }),
    open_target: () => (fails ? Promise.reject({ kind: 'launch', message: 'não abriu' }) : null),
  });
  await h.flow.check();
  await h.flow.openNow();
  assert.equal(h.flow.state.phase, 'open_error');
  assert.equal(h.ctx.store.state.openError.claude_cli, 'não abriu');
  fails = false;
  await h.flow.openNow();
  assert.deepEqual([h.flow.state.phase, h.flow.state.opening], ['configured', false]);
});

test('an operation that holds the page keeps it: others are refused, and only it lets go', async () => {
  const script = {
    detect_target: () => OURS,
    probe_disk_key: () => ({ status: 'ok', key_masked: 'sk-****disk' }),
    key_status: () => ({ status: 'ok', key_masked: 'sk-****disk' }),
    adopt_disk_key: 'hold',
    unconfigure_target: 'hold',
    uninstall_target: () => ({ status: 'uninstalled', leftovers: [] }),
    close_target: () => null,
    configure_target: () => REPORT,
    probe_key: () => ({ verdict: 'accepted' }),
  };
  const holders = [
    ['adopting the written key', (flow) => flow.adopt(), 'adopt_disk_key'],
    ['removing', (flow) => flow.remove(), 'unconfigure_target'],
  ];
  const others = [
    ['remove', (flow) => flow.remove()],
    ['uninstall', (flow) => flow.uninstall()],
    ['close and uninstall', (flow) => flow.closeAndUninstall()],
    ['configure', (flow) => flow.configure()],
    ['test', (flow) => flow.test(false)],
    ['adopt', (flow) => flow.adopt()],
  ];
  for (const [holding, start, heldCommand] of holders) {
    for (const [name, other] of others) {
      const label = `${name} while ${holding}`;
      const h = harness(script, { account: { status: 'none', masked: null, checkedAt: 1 } });
      await h.flow.check();
      const paintsBefore = h.paints.length;
      const running = start(h.flow);
      await settle();
      assert.equal(h.ctx.store.state.busy, true, label);
      // The pane is drawn again with the page busy, so that its buttons are disabled.
      assert.ok(h.paints.length > paintsBefore, `${label}: repainted`);
      assert.equal(h.busyAtPaint.at(-1), true, `${label}: painted busy`);
      const phase = h.flow.state.phase;
      const callsBefore = h.services.calls.length;
      await other(h.flow);
      assert.equal(h.services.calls.length, callsBefore, `${label}: refused`);
      assert.equal(h.flow.state.phase, phase, label);
      assert.equal(h.ctx.store.state.busy, true, `${label}: still held`);
      h.services.pending.find((p) => p.command === heldCommand).resolve(heldCommand === 'adopt_disk_key' ? 'sk-****disk' : REPORT);
      await running;
      assert.equal(h.ctx.store.state.busy, false, `${label}: let go by its holder`);
    }
  }
});

test('a check or a removal that ends does not free the page that another operation holds', async () => {
  let detectFails = false;
  const h = harness({
    detect_target: () => (detectFails ? Promise.reject({ kind: 'io', message: 'falhou' }) : MISSING),
    install_target: 'hold',
  });
  await h.flow.check();
  const installing = h.flow.install();
  await settle();
  detectFails = true;
  await h.flow.check();
  assert.equal(h.ctx.store.state.busy, true, 'a failed check leaves the installation holding the page');
  h.services.pending.shift().resolve({ status: 'opened_page' });
  await installing;
  assert.equal(h.ctx.store.state.busy, false);

  // A removal that was refused at its start must not be the one that lets go later either.
  const held = harness({ detect_target: () => OURS, unconfigure_target: 'hold', uninstall_target: 'hold' });
  await held.flow.check();
  const removing = held.flow.remove();
  await settle();
  await held.flow.uninstall();
  assert.equal(held.ctx.store.state.busy, true, 'the refused uninstallation leaves the removal holding the page');
  held.services.pending.shift().resolve(REPORT);
  await removing;
  assert.equal(held.ctx.store.state.busy, false);
  assert.deepEqual(
    commands(held.services).filter((c) => c.endsWith('_target') && c !== 'detect_target'),
    ['unconfigure_target'],
  );
});
