// The Linux half of the Windows toolbox: it takes the calls the Windows programs of the toolbox
// (qv-toolbox-shim.exe under each name) receive inside Wine, records what Windows gave them in
// windows-calls.jsonl of the call's state folder, and runs the bash toolbox's program of that
// name with its Windows paths (Z:\...) made Linux paths again. Its output goes back as it comes;
// its exit code ends the call. When the Windows side goes away first (the product ended it), the
// bash program and everything it started are ended.
//
// Usage: node forwarder.mjs TOOLBOX_DIR SHIM_EXE SYSTEM_BIN; prints "ready PORT" once it listens,
// and ends when its standard input closes. The bash programs' PATH is the toolbox and SYSTEM_BIN,
// the sandbox's system folder (tests/integration/support/sandbox-programs.sh), never the machine's.
import { spawn } from 'node:child_process';
import { appendFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const [toolbox, shimExe, systemBin] = process.argv.slice(2);

// The bash program playing each Windows program; anything else is a tool the toolbox installed.
const programs = {
  'powershell.exe': 'powershell.exe',
  'winget.exe': 'winget',
  'npm.exe': 'npm',
  'npm.cmd': 'npm',
  'wt.exe': 'wt.exe',
};

// Wine shows the Linux root as Z: and the prefix's drive_c as C:.
function linuxPath(text) {
  const windows = text.replace(/^\\\\\?\\/, '');
  const drive = /^([A-Za-z]):(\\.*|)$/.exec(windows);
  if (!drive) return text;
  const rest = drive[2].replaceAll('\\', '/');
  if (drive[1].toUpperCase() === 'Z') return rest || '/';
  if (drive[1].toUpperCase() === 'C' && process.env.WINEPREFIX)
    return path.join(process.env.WINEPREFIX, 'drive_c', rest);
  return text;
}
function windowsPath(linux) {
  return `Z:${linux.replaceAll('/', '\\')}`;
}

function frame(kind, payload) {
  const header = Buffer.alloc(5);
  header.write(kind, 0, 'latin1');
  header.writeUInt32LE(payload.length, 1);
  return Buffer.concat([header, payload]);
}

function serve(socket, call) {
  const state = call.env.QV_TOOLBOX_STATE;
  if (!state) {
    socket.end(Buffer.concat([frame('e', Buffer.from('forwarder: QV_TOOLBOX_STATE is not set\n')),
      exitFrame(97)]));
    return;
  }
  appendFileSync(path.join(state, 'windows-calls.jsonl'), `${JSON.stringify(call)}\n`);
  const fromEnv = (name, fallback) => (call.env[name] ? linuxPath(call.env[name]) : fallback);
  const home = fromEnv('USERPROFILE', '/nonexistent');
  const env = {
    PATH: `${toolbox}:${systemBin}`,
    LANG: 'C.UTF-8',
    HOME: home,
    USERPROFILE: home,
    LOCALAPPDATA: fromEnv('LOCALAPPDATA', `${home}/AppData/Local`),
    APPDATA: fromEnv('APPDATA', `${home}/AppData/Roaming`),
    TMPDIR: fromEnv('TEMP', '/tmp'),
    QV_TOOLBOX_STATE: state,
    QV_TOOLBOX_STUB_EXE: shimExe,
    QV_TOOLBOX_CONTROL_FD: '3',
  };
  if (call.env.QV_TOOLBOX_NPM_BIN) env.QV_TOOLBOX_NPM_BIN = linuxPath(call.env.QV_TOOLBOX_NPM_BIN);
  const argv = call.argv.map(linuxPath);
  const known = programs[call.program];
  const [program, args] = known
    ? [path.join(toolbox, known), argv]
    : [path.join(toolbox, 'tool-stub'), [linuxPath(call.path), ...argv]];
  const child = spawn(program, args, {
    cwd: linuxPath(call.cwd),
    env,
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
  });
  let ended = false;
  const endTree = () => {
    if (ended) return;
    ended = true;
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  };
  child.stdout.on('data', (data) => socket.write(frame('o', data)));
  child.stderr.on('data', (data) => socket.write(frame('e', data)));
  // A scenario's grandchild on the Windows side: the shim starts it and records its id.
  child.stdio[3].on('data', (data) => {
    for (const line of data.toString().split('\n')) {
      if (line === 'grandchild')
        socket.write(frame('g', Buffer.from(windowsPath(path.join(state, 'grandchild-windows.pid')))));
    }
  });
  child.on('error', (error) => {
    ended = true;
    socket.end(Buffer.concat([frame('e', Buffer.from(`forwarder: ${error.message}\n`)), exitFrame(97)]));
  });
  child.on('close', (code, signal) => {
    ended = true;
    socket.end(exitFrame(code ?? 128 + (signal === 'SIGKILL' ? 9 : 15)));
  });
  socket.on('close', endTree);
  socket.on('error', endTree);
}

function exitFrame(code) {
  const payload = Buffer.alloc(4);
  payload.writeInt32LE(code);
  return frame('x', payload);
}

const server = net.createServer((socket) => {
  let received = Buffer.alloc(0);
  const onData = (data) => {
    received = Buffer.concat([received, data]);
    const end = received.indexOf(0x0a);
    if (end < 0) return;
    socket.off('data', onData);
    let call;
    try {
      call = JSON.parse(received.subarray(0, end).toString('utf8'));
    } catch {
      socket.destroy();
      return;
    }
    serve(socket, call);
  };
  socket.on('data', onData);
  socket.on('error', () => {});
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`ready ${server.address().port}\n`);
});
// The test ends the forwarder by closing its input.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
