import assert from 'node:assert/strict';
import { test } from 'node:test';

import { STAND_IN_APP_VERSION } from '../native-stand-in.mjs';

// The WebView2 window as page script sees it: `chrome.webview` carries messages both ways.
class FakeWebView {
  sent = [];
  listeners = [];
  failNext = null;
  postMessage(message) {
    if (this.failNext) {
      const failure = this.failNext;
      this.failNext = null;
      throw failure;
    }
    this.sent.push(structuredClone(message));
  }
  addEventListener(type, listener) {
    if (type === 'message') this.listeners.push(listener);
  }
  deliver(data) {
    for (const listener of this.listeners) listener({ data });
  }
  lastId() {
    return this.sent.at(-1).id;
  }
}

// Every other host is present too, and must stay unused: the window is looked for first.
const webview = new FakeWebView();
const fetched = [];
const webkitCalls = [];
globalThis.chrome = { webview };
globalThis.webkit = { messageHandlers: { quorvane: { postMessage: (m) => webkitCalls.push(m) } } };
globalThis.location = { protocol: 'https:', search: '' };
globalThis.fetch = async (address) => {
  fetched.push(address);
  return new Promise(() => {});
};
const transport = await import('../../../ui/assets/transport.js');

const settled = (promise) =>
  promise.then(
    (value) => ({ value }),
    (error) => ({ error }),
  );

test('requests travel as web messages and each reply settles the promise with its id', async () => {
  const first = settled(transport.invoke('get_urls'));
  const firstId = webview.lastId();
  const second = settled(transport.invoke('detect_target', { id: 'claude_cli' }));
  const secondId = webview.lastId();
  const version = settled(transport.appVersion());
  const versionId = webview.lastId();
  const opened = settled(transport.openUrl('https://example.com/'));
  const openedId = webview.lastId();

  assert.deepEqual(webview.sent.slice(-4), [
    { id: firstId, request: { kind: 'invoke', command: 'get_urls', args: {} } },
    { id: secondId, request: { kind: 'invoke', command: 'detect_target', args: { id: 'claude_cli' } } },
    { id: versionId, request: { kind: 'app_version' } },
    { id: openedId, request: { kind: 'open_url', address: 'https://example.com/' } },
  ]);
  assert.equal(new Set([firstId, secondId, versionId, openedId]).size, 4, 'ids are distinct');

  // Replies come in any order; a reply nobody waits for and stray messages change nothing.
  webview.deliver({ id: secondId, reply: { error: { kind: 'in_use', message: 'Em uso' } } });
  webview.deliver({ id: 999999, reply: { ok: 'nobody' } });
  webview.deliver('text');
  webview.deliver(null);
  webview.deliver({ id: firstId, reply: { ok: { api: 'https://api.example/v1' } } });
  webview.deliver({ id: firstId, reply: { ok: 'a second reply is ignored' } });
  webview.deliver({ id: versionId, reply: { ok: STAND_IN_APP_VERSION } });
  webview.deliver({ id: openedId, reply: { error: 'endereço não permitido: https://example.com/' } });

  assert.deepEqual(await first, { value: { api: 'https://api.example/v1' } });
  assert.deepEqual(await second, { error: { kind: 'in_use', message: 'Em uso' } });
  assert.deepEqual(await version, { value: STAND_IN_APP_VERSION });
  assert.deepEqual(await opened, { error: 'endereço não permitido: https://example.com/' });
});

test('a message the host refuses rejects with the communication failure', async () => {
  webview.failNext = new Error('host gone');
  const outcome = await settled(transport.invoke('get_urls'));
  assert.deepEqual(outcome, { error: 'falha de comunicação com o aplicativo: host gone' });
});

test('native events arrive as web messages to their listeners only', () => {
  const progress = [];
  const others = [];
  const stop = transport.listen('setup-progress', (payload) => progress.push(payload));
  transport.listen('other-event', (payload) => others.push(payload));
  const payload = { target: 'claude_cli', step: 'installing', message: 'Instalando', elapsed_secs: 3 };

  webview.deliver({ event: 'setup-progress', payload });
  webview.deliver({ id: 1, event: 7, payload: 'not an event name' });
  stop();
  webview.deliver({ event: 'setup-progress', payload: { step: 'after stop' } });

  assert.deepEqual(progress, [payload]);
  assert.deepEqual(others, []);
});

test('the window is never taken for another host', () => {
  assert.deepEqual(fetched, [], 'no request or event stream of the developer host');
  assert.deepEqual(webkitCalls, [], 'no WebKit message handler');
  assert.equal(globalThis.__quorvaneEvent, undefined);
});
