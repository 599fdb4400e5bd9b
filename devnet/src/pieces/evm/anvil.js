// An anvil node as a child process: started on a port, ready when it answers
// JSON-RPC, stopped with the signal on which it writes its state file.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { isAlive } from '../../state_dir.js';

const require = createRequire(import.meta.url);
const DEVNET_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const READY_TIMEOUT_MS = 15_000;
const STOP_TIMEOUT_MS = 5_000;

/** The anvil executable of the npm package for this platform (run directly, not through its Node wrapper). */
export function anvilBinary() {
  const arch = { x64: 'amd64', arm64: 'arm64' }[process.arch] ?? process.arch;
  const exe = process.platform === 'win32' ? 'anvil.exe' : 'anvil';
  try {
    return require.resolve(`@foundry-rs/anvil-${process.platform}-${arch}/bin/${exe}`);
  } catch {
    const fallback = path.join(DEVNET_DIR, 'node_modules', '.bin', exe);
    if (fs.existsSync(fallback)) return fallback;
    throw new Error(`no anvil executable for ${process.platform}-${process.arch}; run npm ci in devnet/`);
  }
}

export async function rpc(url, method, params = []) {
  const res = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params }),
  });
  const body = await res.json();
  if (body.error) throw new Error(`${method}: ${body.error.message}`);
  return body.result;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Where the running anvil's pid is kept in the state folder. */
export const anvilPidFile = (stateDir) => path.join(stateDir, 'evm', 'anvil.pid');

function anvilRunning(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    if (stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z') return false;
    // A recycled pid of another program is left alone.
    return path.basename(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0]).startsWith('anvil');
  } catch {
    return false;
  }
}

/**
 * Ends the anvil whose pid a devnet that was killed outright left in `pidFile`
 * (SIGINT, so that it writes its state; SIGKILL after a grace period), and
 * removes the file. An anvil whose devnet still runs is left alone. Returns
 * the pid ended, or null.
 */
export async function endOrphanedAnvil(pidFile) {
  let pid;
  let owner;
  try {
    [pid, owner] = fs.readFileSync(pidFile, 'utf8').trim().split(/\s+/).map(Number);
  } catch {
    return null;
  }
  if (Number.isInteger(owner) && owner > 1 && isAlive(owner)) return null;
  let ended = null;
  if (Number.isInteger(pid) && pid > 1 && anvilRunning(pid)) {
    process.kill(pid, 'SIGINT');
    const deadline = Date.now() + STOP_TIMEOUT_MS;
    while (anvilRunning(pid) && Date.now() < deadline) await sleep(50);
    if (anvilRunning(pid)) process.kill(pid, 'SIGKILL');
    while (anvilRunning(pid)) await sleep(20);
    ended = pid;
  }
  fs.rmSync(pidFile, { force: true });
  return ended;
}

export class Anvil {
  /** `pidFile` records the running anvil's pid, so that an orphan can be ended later. */
  constructor({ host, port, chainId, stateFile, pidFile, blockTimeS = null, log }) {
    Object.assign(this, { host, port, chainId, stateFile, pidFile, blockTimeS, log });
    this.rpcUrl = `http://${host}:${port}/`;
    this.child = null;
    this.exited = null;
    this.killOnExit = () => this.child?.kill('SIGKILL');
  }

  async start() {
    fs.mkdirSync(path.dirname(this.stateFile), { recursive: true });
    const args = ['--host', this.host, '--port', String(this.port), '--chain-id', String(this.chainId), '--state', this.stateFile, '--state-interval', '5'];
    if (this.blockTimeS) args.push('--block-time', String(this.blockTimeS));
    // stdout lists the development keys; it is not kept.
    const child = spawn(anvilBinary(), args, { stdio: ['ignore', 'ignore', 'pipe'] });
    this.child = child;
    // With the devnet's own pid: the anvil is an orphan only once that process is gone.
    if (this.pidFile && child.pid) fs.writeFileSync(this.pidFile, `${child.pid} ${process.pid}\n`);
    let stderr = '';
    child.stderr.on('data', (chunk) => {
      stderr = (stderr + chunk).slice(-4000);
    });
    this.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    process.once('exit', this.killOnExit);
    const spawnError = new Promise((_, reject) => child.once('error', reject));
    const deadline = Date.now() + READY_TIMEOUT_MS;
    for (;;) {
      const done = await Promise.race([this.exited, sleep(50).then(() => null), spawnError]);
      if (done) {
        process.off('exit', this.killOnExit);
        throw new Error(`anvil exited (${done.signal ?? done.code}) before answering: ${stderr.trim().split('\n').slice(-3).join(' | ')}`);
      }
      try {
        const id = await rpc(this.rpcUrl, 'eth_chainId');
        if (Number(id) !== this.chainId) throw new Error(`anvil on ${this.rpcUrl} reports chain id ${Number(id)}`);
        return this;
      } catch (e) {
        if (/reports chain id/.test(e.message)) throw e;
        if (Date.now() > deadline) {
          await this.stop();
          throw new Error(`anvil did not answer on ${this.rpcUrl} within ${READY_TIMEOUT_MS} ms`);
        }
      }
    }
  }

  async stop() {
    const child = this.child;
    if (!child) return;
    this.child = null;
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGINT'); // anvil writes its state file on an interrupt
      const finished = await Promise.race([this.exited, sleep(STOP_TIMEOUT_MS).then(() => null)]);
      if (!finished) {
        this.log('anvil did not stop on SIGINT; killing it');
        child.kill('SIGKILL');
        await this.exited;
      }
    }
    process.off('exit', this.killOnExit);
    if (this.pidFile) fs.rmSync(this.pidFile, { force: true });
  }
}
