// A small W3C WebDriver client over HTTP: just the commands the window tests use.

export class WebDriverSession {
  /**
   * @param {string} base driver address, for example http://127.0.0.1:4444
   * @param {string} id session id
   */
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  /**
   * @param {string} base
   * @param {Record<string, unknown>} capabilities
   */
  static async create(base, capabilities) {
    const value = await command(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new WebDriverSession(base, value.sessionId);
  }

  /**
   * @param {string} method
   * @param {string} path below the session
   * @param {unknown} [body]
   */
  send(method, path, body) {
    return command(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** Runs `script` (a function body) with `args`; resolves with what it returns. */
  execute(script, args = []) {
    return this.send('POST', '/execute/sync', { script, args });
  }

  /** Runs `script` whose last argument is the callback that ends it. */
  executeAsync(script, args = []) {
    return this.send('POST', '/execute/async', { script, args });
  }

  /** @returns {Promise<{x: number, y: number, width: number, height: number}>} */
  windowRect() {
    return this.send('GET', '/window/rect');
  }

  /** @param {{width?: number, height?: number}} rect */
  setWindowRect(rect) {
    return this.send('POST', '/window/rect', rect);
  }

  /** @param {string} css */
  async findElement(css) {
    const found = await this.send('POST', '/element', { using: 'css selector', value: css });
    return /** @type {string} */ (Object.values(found)[0]);
  }

  /**
   * The first element an XPath expression finds.
   * @param {string} xpath
   */
  async findByXPath(xpath) {
    const found = await this.send('POST', '/element', { using: 'xpath', value: xpath });
    return /** @type {string} */ (Object.values(found)[0]);
  }

  /**
   * Types into an element as the keyboard would.
   * @param {string} element
   * @param {string} text
   */
  type(element, text) {
    return this.send('POST', `/element/${element}/value`, { text });
  }

  /** @param {string} element */
  click(element) {
    return this.send('POST', `/element/${element}/click`, {});
  }

  /** @returns {Promise<Buffer>} PNG of the page */
  async screenshot() {
    return Buffer.from(await this.send('GET', '/screenshot'), 'base64');
  }

  /** @param {number} ms */
  setScriptTimeout(ms) {
    return this.send('POST', '/timeouts', { script: ms });
  }

  async close() {
    await this.send('DELETE', '').catch(() => {});
  }
}

/**
 * @param {string} base
 * @param {string} method
 * @param {string} path
 * @param {unknown} [body]
 */
async function command(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) {
    const error = answer?.value ?? {};
    throw new Error(`${method} ${path}: ${error.error ?? response.status}: ${error.message ?? ''}`);
  }
  return answer.value;
}
