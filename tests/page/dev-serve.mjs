// Starts `quorvane-setup-dev serve` for a test and hands back the address it printed.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import path from 'node:path';
import { buildDir } from './sandbox.mjs';

/**
 * @param {{env?: NodeJS.ProcessEnv, port?: number}} [options]
 * @returns {Promise<{address: string, origin: string, port: number, secret: string, stderr: () => string, stop: () => Promise<void>}>}
 */
export async function startDevServe({ env = process.env, port } = {}) {
  const host = process.env.QV_DEV_HOST ?? path.join(buildDir(), 'src', 'quorvane-setup-dev');
  const args = ['serve', ...(port ? ['--port', String(port)] : [])];
  const child = spawn(host, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const firstLine = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolve(line));
    child.once('exit', (code) => reject(new Error(`serve exited (${code}) before printing its address: ${stderr}`)));
    setTimeout(() => reject(new Error('serve printed no address within 20 s')), 20000).unref();
  });
  const address = new URL(String(firstLine));
  return {
    address: address.href,
    origin: address.origin,
    port: Number(address.port),
    secret: address.searchParams.get('secret') ?? '',
    stderr: () => stderr,
    stop: async () => {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
