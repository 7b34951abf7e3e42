// @ts-check
/**
 * The page's one way to reach the native side. It works in all three hosts of the page:
 *
 * - the Windows window (WebView2): `chrome.webview.postMessage({id, request})`, answered by a web
 *   message `{id, reply}` with the same id; native events arrive as web messages
 *   `{event, payload}`. Looked for first, so the window is never taken for a browser;
 * - the Linux window: WebKit's script message handler `quorvane`, whose `postMessage` answers
 *   with a Promise; native events arrive through `globalThis.__quorvaneEvent(name, payload)`;
 * - a browser served by `quorvane-setup-dev serve`: `POST /ipc` and the event stream
 *   `GET /ipc/events`, both presenting the per-run secret that came in the page's address.
 *
 * Each request is `{kind, ...}` and each answer `{ok: value}` or `{error: rejection}`. A rejection
 * reaches the caller unchanged: a SetupError record, a SignupError record or a plain text.
 */

/**
 * @typedef {object} SetupError
 * @property {string} kind one ErrorKind
 * @property {string} message a finished Portuguese sentence, ready to show
 * @property {string[]} [leftovers] only for `needs_admin`, `in_use` and `failed`
 * @property {string} [code] the message's catalogue key
 * @property {Record<string, unknown>} [params] the values the message is built from
 */

/**
 * @typedef {object} ProgressEvent payload of `setup-progress`
 * @property {string} target
 * @property {string} step
 * @property {string} message
 * @property {number | null} elapsed_secs
 * @property {string | null} [code] the message's catalogue key; null with the empty message
 * @property {Record<string, unknown>} [params]
 */

/** @typedef {SetupError | Record<string, unknown> | string} Rejection */

/** @typedef {{ok: unknown} | {error: Rejection}} Envelope */

/** @typedef {{postMessage(message: string): Promise<unknown>}} ReplyingHandler */

/**
 * @typedef {object} WebMessageHost `chrome.webview` in a WebView2 window
 * @property {(message: unknown) => void} postMessage
 * @property {(type: 'message', listener: (event: {data: unknown}) => void) => void} addEventListener
 */

const HANDLER_NAME = 'quorvane';
const SECRET_HEADER = 'X-Quorvane-Secret';
const SECRET_KEY = 'quorvane.secret';
const LINK_PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];

/** @returns {ReplyingHandler | undefined} */
function windowHandler() {
  const host = /** @type {any} */ (globalThis);
  return host.webkit?.messageHandlers?.[HANDLER_NAME];
}

/** @returns {WebMessageHost | undefined} */
function webMessageHost() {
  const host = /** @type {any} */ (globalThis);
  return host.chrome?.webview;
}

/** Requests sent through the WebView2 host, waiting for the reply with their id. */
let lastRequestId = 0;
/** @type {Map<number, (envelope: Envelope) => void>} */
const waitingReplies = new Map();

/**
 * Sends one request as a web message; settles when the reply with its id arrives.
 * @param {WebMessageHost} host
 * @param {Record<string, unknown>} request
 * @returns {Promise<Envelope>}
 */
function sendWebMessage(host, request) {
  const id = ++lastRequestId;
  return new Promise((resolve, reject) => {
    waitingReplies.set(id, resolve);
    try {
      host.postMessage({ id, request });
    } catch (failure) {
      waitingReplies.delete(id);
      reject(failure);
    }
  });
}

/**
 * A web message from the WebView2 host: the reply to a request or a native event.
 * @param {{data: unknown}} event
 */
function receiveWebMessage(event) {
  const message = /** @type {any} */ (event.data);
  if (message === null || typeof message !== 'object') return;
  if (typeof message.event === 'string') {
    deliver(message.event, message.payload);
    return;
  }
  const settle = waitingReplies.get(message.id);
  if (!settle) return;
  waitingReplies.delete(message.id);
  settle(message.reply);
}

/** The secret from the page address, kept for reloads within the tab. */
function browserSecret() {
  const fromAddress = new URLSearchParams(globalThis.location?.search ?? '').get('secret');
  try {
    if (fromAddress) sessionStorage.setItem(SECRET_KEY, fromAddress);
    return fromAddress ?? sessionStorage.getItem(SECRET_KEY) ?? '';
  } catch {
    return fromAddress ?? '';
  }
}

/** @type {string | undefined} */
let secret;

/** @returns {Record<string, string>} */
function secretHeaders() {
  secret ??= browserSecret();
  return { [SECRET_HEADER]: secret };
}

/** @param {unknown} failure */
function describe(failure) {
  return failure instanceof Error ? failure.message : String(failure);
}

/**
 * Sends one request and settles with its answer.
 * @param {Record<string, unknown>} request
 * @returns {Promise<unknown>}
 */
async function send(request) {
  const text = JSON.stringify(request);
  /** @type {Envelope} */
  let envelope;
  const messages = webMessageHost();
  const handler = messages ? undefined : windowHandler();
  try {
    if (messages) {
      envelope = await sendWebMessage(messages, request);
    } else if (handler) {
      envelope = JSON.parse(String(await handler.postMessage(text)));
    } else {
      const response = await fetch('/ipc', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...secretHeaders() },
        body: text,
        cache: 'no-store',
      });
      if (!response.ok) throw new Error(`${response.status} ${(await response.text()).trim()}`);
      envelope = await response.json();
    }
  } catch (failure) {
    throw `falha de comunicação com o aplicativo: ${describe(failure)}`;
  }
  if ('error' in envelope) throw envelope.error;
  return envelope.ok;
}

/**
 * Runs a native command. Resolves with its JSON result; rejects with its rejection value.
 * @param {string} command
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<any>}
 */
export function invoke(command, args = {}) {
  return send({ kind: 'invoke', command, args });
}

/**
 * Opens an address in the user's browser. Only addresses under the brand site, the engine site,
 * WhatsApp click-to-chat and Windows Settings pages are opened; others reject with a text.
 * @param {string} address
 * @returns {Promise<void>}
 */
export async function openUrl(address) {
  await send({ kind: 'open_url', address });
}

/**
 * The application's version, for example "0.1.0".
 * @returns {Promise<string>}
 */
export async function appVersion() {
  return String(await send({ kind: 'app_version' }));
}

/** @type {Map<string, Set<(payload: any) => void>>} */
const listeners = new Map();

/**
 * Calls `handler` with the payload of every native event named `event` until the returned
 * function is called.
 * @param {string} event for example "setup-progress"
 * @param {(payload: any) => void} handler
 * @returns {() => void} stops listening
 */
export function listen(event, handler) {
  let handlers = listeners.get(event);
  if (!handlers) {
    handlers = new Set();
    listeners.set(event, handlers);
  }
  // The same function registered twice is called twice and removed one registration at a time.
  const registration = (/** @type {any} */ payload) => handler(payload);
  handlers.add(registration);
  return () => {
    handlers?.delete(registration);
  };
}

/**
 * @param {string} event
 * @param {unknown} payload
 */
function deliver(event, payload) {
  for (const handler of [...(listeners.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (failure) {
      console.error(`falha ao tratar o evento ${event}: ${describe(failure)}`);
    }
  }
}

/**
 * Reads the developer host's event stream for as long as the page lives, reconnecting after a
 * failure.
 */
async function streamBrowserEvents() {
  let pause = 500;
  for (;;) {
    try {
      const response = await fetch('/ipc/events', { headers: secretHeaders(), cache: 'no-store' });
      if (!response.ok || !response.body) throw new Error(String(response.status));
      pause = 500;
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += value;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          let name = 'message';
          let data = '';
          for (const line of block.split('\n')) {
            if (line.startsWith('event: ')) name = line.slice(7);
            else if (line.startsWith('data: ')) data += line.slice(6);
          }
          if (data) deliver(name, JSON.parse(data));
        }
      }
    } catch {
      // The stream ended or could not open; try again shortly.
    }
    await new Promise((resume) => setTimeout(resume, pause));
    pause = Math.min(pause * 2, 8000);
  }
}

/**
 * A primary click without Alt or the Windows key, not handled by the page, on a link with an
 * address that opens a new window or is made with Ctrl or Shift held, opens that address in the
 * browser instead of navigating the page.
 * @param {MouseEvent} event
 */
function openLinkInBrowser(event) {
  if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
  const target = event.target instanceof Element ? event.target : null;
  const link = target?.closest('a');
  if (!link || !link.href) return;
  if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
  if (!LINK_PROTOCOLS.includes(link.protocol)) return;
  event.preventDefault();
  openUrl(link.href).catch((failure) => {
    console.error(`falha ao abrir o endereço ${link.href}: ${describe(failure)}`);
  });
}

const webMessages = webMessageHost();
if (webMessages) {
  webMessages.addEventListener('message', receiveWebMessage);
} else if (windowHandler()) {
  Object.defineProperty(globalThis, '__quorvaneEvent', { value: deliver });
} else if (globalThis.location?.protocol?.startsWith('http')) {
  void streamBrowserEvents();
}
globalThis.document?.addEventListener('click', openLinkInBrowser);
