import assert from 'node:assert/strict';
import { test } from 'node:test';

import { checkPastedKey, submitPastedKey } from '../../../ui/assets/account/paste-key.js';
import { makeContext } from './support.mjs';

test('a pasted value is trimmed and must start with the lower-case prefix', () => {
  const cases = [
    ['', { error: 'paste.err.empty' }],
    [' \n\t ', { error: 'paste.err.empty' }],
    ['SK-abc123', { error: 'paste.err.format' }],
    ['Sk-abc123', { error: 'paste.err.format' }],
    ['abc sk-123', { error: 'paste.err.format' }],
    ['sk', { error: 'paste.err.format' }],
    ['sk-abc123', { key: 'sk-abc123' }],
    ['  sk-abc123 \r\n', { key: 'sk-abc123' }],
    ['\nsk-abc123\n\n', { key: 'sk-abc123' }],
  ];
  for (const [value, expected] of cases) assert.deepEqual(checkPastedKey(value), expected, JSON.stringify(value));
});

const detected = () => ({ install: 'installed', configuration: 'vantrel_other_key', disk_key_masked: 'sk-****old1' });

test('submitting probes first and stores only keys the gateway did not refuse', async () => {
  const cases = [
    ['ok', { stored: true, masked: 'sk-****9xyz', untested: false }, 'ok'],
    ['offline', { stored: true, masked: 'sk-****9xyz', untested: true }, 'offline'],
    ['an unknown answer counts as untested', { stored: true, masked: 'sk-****9xyz', untested: true }, 'offline', 'weird'],
    ['rejected', { stored: false, errorKey: 'paste.err.rejected' }, null],
    ['trial_ended', { stored: false, errorKey: 'paste.err.trialEnded' }, null],
  ];
  for (const [name, expected, accountStatus, probeStatus = name] of cases) {
    const busyDuringProbe = [];
    const { ctx, services } = makeContext({
      probe_candidate_key: () => {
        busyDuringProbe.push(ctx.store.state.busy);
        return { status: probeStatus };
      },
      store_api_key: () => 'sk-****9xyz',
      detect_target: detected,
    });
    const outcome = await submitPastedKey(ctx, 'sk-full-secret-9xyz');
    assert.deepEqual(outcome, expected, name);
    assert.deepEqual(busyDuringProbe, [true], name);
    assert.equal(ctx.store.state.busy, false, name);
    const commands = services.calls.map((c) => c.command).filter((c) => c !== 'detect_target' && c !== 'probe_disk_key');
    assert.deepEqual(commands, expected.stored ? ['probe_candidate_key', 'store_api_key'] : ['probe_candidate_key'], name);
    assert.deepEqual(services.calls[0].args, { apiKey: 'sk-full-secret-9xyz' }, name);
    if (expected.stored) {
      assert.deepEqual(services.calls[1].args, { apiKey: 'sk-full-secret-9xyz' }, name);
      assert.deepEqual(ctx.store.state.account, { status: accountStatus, masked: 'sk-****9xyz', checkedAt: 1_000_000 }, name);
      // Every shown tool was detected again before the outcome came back.
      for (const id of ctx.brand.toolIds) assert.equal(ctx.store.state.detect[id], 'vantrel_other_key', `${name} ${id}`);
    } else {
      assert.equal(ctx.store.state.account.masked, null, name);
    }
  }
});

test('a failing probe or store gives its message and clears busy', async () => {
  const failure = { kind: 'keystore', message: 'Cofre fechado' };
  const cases = [
    [
      'probe fails',
      {
        probe_candidate_key: () => {
          throw { kind: 'network', message: 'Sem rede' };
        },
      },
      'Sem rede',
      ['probe_candidate_key'],
    ],
    [
      'store fails',
      {
        probe_candidate_key: () => ({ status: 'ok' }),
        store_api_key: () => {
          throw failure;
        },
      },
      'Cofre fechado',
      ['probe_candidate_key', 'store_api_key'],
    ],
  ];
  for (const [name, script, message, commands] of cases) {
    const { ctx, services } = makeContext(script);
    assert.deepEqual(await submitPastedKey(ctx, 'sk-abc'), { stored: false, errorText: message }, name);
    assert.deepEqual(
      services.calls.map((c) => c.command),
      commands,
      name,
    );
    assert.equal(ctx.store.state.busy, false, name);
    assert.equal(ctx.store.state.account.status, 'checking', name);
  }
});
