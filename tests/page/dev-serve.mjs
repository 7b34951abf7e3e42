// Starts `quorvane-setup-dev serve` for a test and hands back the address it printed. Stopping it
// also ends and waits for every program it started (the toolbox's, and their children).
import { createInterface } from 'node:readline';
import path from 'node:path';
import { startMarked, withinLimit } from './processes.mjs';
import { buildDir } from './sandbox.mjs';

/**
 * @param {{env?: NodeJS.ProcessEnv, port?: number}} [options]
 * @returns {Promise<{address: string, origin: string, port: number, secret: string, stderr: () => string, stop: () => Promise<void>}>}
 */
export async function startDevServe({ env = process.env, port } = {}) {
  const host = process.env.QV_DEV_HOST ?? path.join(buildDir(), 'quorvane-setup-dev');
  const args = ['serve', ...(port ? ['--port', String(port)] : [])];
  const serve = startMarked(host, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const child =
    /** @type {import('node:child_process').ChildProcessByStdio<null, import('node:stream').Readable, import('node:stream').Readable>} */ (
      serve.child
    );
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  let firstLine;
  try {
    firstLine = await withinLimit(
      new Promise((resolve, reject) => {
        const lines = createInterface({ input: child.stdout });
        lines.once('line', (line) => resolve(line));
        serve.exited.then((code) => reject(new Error(`serve exited (${code}) before printing its address: ${stderr}`)));
      }),
      'serve to print its address',
    );
  } catch (error) {
    await serve.stop();
    throw error;
  }
  const address = new URL(String(firstLine));
  return {
    address: address.href,
    origin: address.origin,
    port: Number(address.port),
    secret: address.searchParams.get('secret') ?? '',
    stderr: () => stderr,
    stop: serve.stop,
  };
}
