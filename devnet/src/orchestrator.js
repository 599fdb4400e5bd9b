// Starts the pieces of the local network in order, checks that each answers,
// writes the client's secrets and the pid file, and stops everything in
// reverse order.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { DEPLOYMENT_FILE, DEVNET_DIR, readEnvFile } from './config.js';
import { FaultRegistry } from './faults/registry.js';
import { ensureStateDir, isAlive, pidFile, readPid, runtimeFile, writeSecrets } from './state_dir.js';

export const PIECES_DIR = path.join(DEVNET_DIR, 'src', 'pieces');

/** Finds every piece folder with an index.js; `only` restricts to the given names. */
export async function discoverPieces(only = null, dir = PIECES_DIR) {
  const names = fs
    .readdirSync(dir, { withFileTypes: true })
    .filter((d) => d.isDirectory() && fs.existsSync(path.join(dir, d.name, 'index.js')))
    .map((d) => d.name);
  if (only) {
    const unknown = only.filter((n) => !names.includes(n));
    if (unknown.length) throw new Error(`unknown piece(s) in DEVNET_PIECES: ${unknown.join(', ')} (have: ${names.join(', ')})`);
  }
  const pieces = [];
  for (const name of names) {
    if (only && !only.includes(name)) continue;
    const mod = await import(pathToFileURL(path.join(dir, name, 'index.js')).href);
    if (typeof mod.start !== 'function' || typeof mod.order !== 'number') {
      throw new Error(`piece ${name} must export "order" (number) and "start(ctx)"`);
    }
    if (mod.after !== undefined && !(Array.isArray(mod.after) && mod.after.every((n) => typeof n === 'string'))) {
      throw new Error(`piece ${name}: "after" must be a list of piece names`);
    }
    pieces.push({ name, order: mod.order, after: mod.after, start: mod.start });
  }
  return pieces.sort((a, b) => a.order - b.order || a.name.localeCompare(b.name));
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

/** Resolves once a TCP connection to host:port succeeds (retrying until the deadline). */
export async function waitForPort(host, port, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const ok = await new Promise((resolve) => {
      const s = net.connect({ host, port });
      s.once('connect', () => {
        s.destroy();
        resolve(true);
      });
      s.once('error', () => resolve(false));
    });
    if (ok) return;
    if (Date.now() > deadline) throw new Error(`nothing answers on ${host}:${port}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function endpointsOf(info) {
  const out = [];
  for (const [label, url] of Object.entries(info?.listen ?? {})) {
    try {
      const u = new URL(url);
      const port = Number(u.port);
      if (port) out.push({ label, url, host: u.hostname, port });
    } catch {
      // a listen entry that is not a URL is only printed
    }
  }
  return out;
}

export class Devnet {
  constructor(config, { print = (line) => process.stdout.write(`${line}\n`), piecesDir = PIECES_DIR } = {}) {
    this.config = config;
    this.piecesDir = piecesDir;
    this.print = print;
    this.started = [];
    this.faultRegistry = new FaultRegistry();
    this.pieceInfo = {};
    this.timings = [];
  }

  log(name, ...args) {
    const text = args.map((a) => (typeof a === 'string' ? a : a instanceof Error ? a.message : JSON.stringify(a))).join(' ');
    this.print(`[${name}] ${text}`);
  }

  async start() {
    const { stateDir } = this.config;
    ensureStateDir(stateDir);
    const running = readPid(stateDir);
    if (running && running !== process.pid && isAlive(running)) {
      throw new Error(`a devnet with this state folder is already running (pid ${running}); run "devnet stop" first`);
    }
    fs.writeFileSync(pidFile(stateDir), `${process.pid}\n`);
    const secrets = {};
    try {
      const pieces = await discoverPieces(this.config.pieces, this.piecesDir);
      // A piece starts once the pieces it needs have started: those named in its
      // `after`, or by default every piece of a lower order. Independent pieces
      // start side by side.
      const starting = new Map();
      for (const piece of pieces) {
        const earlier = [...starting.keys()];
        const needs = Array.isArray(piece.after) ? piece.after.filter((n) => starting.has(n)) : earlier;
        starting.set(piece.name, this.startPiece(piece, needs.map((n) => starting.get(n)), secrets));
      }
      const results = await Promise.allSettled(starting.values());
      const failure = results.find((r) => r.status === 'rejected');
      if (failure) throw failure.reason;
      writeSecrets(stateDir, secrets);
      fs.writeFileSync(
        runtimeFile(stateDir),
        JSON.stringify(
          {
            pid: process.pid,
            startedAt: new Date().toISOString(),
            pieces: Object.fromEntries(Object.entries(this.pieceInfo).map(([n, i]) => [n, i.listen ?? {}])),
            ports: this.boundPorts(),
          },
          null,
          2,
        ),
      );
    } catch (e) {
      await this.stop();
      throw e;
    }
    const rootKey = this.pieceInfo.replica?.rootKeyHex;
    if (rootKey) {
      this.print(`icRootKey=${rootKey}`);
      const configured = readEnvFile(DEPLOYMENT_FILE).icRootKey;
      if (configured !== undefined && configured !== rootKey) {
        this.print(`warning: icRootKey in ${DEPLOYMENT_FILE} differs from this devnet's root key`);
      }
    }
    this.print(`client secrets: ${path.join(stateDir, 'client-secrets.env')}`);
  }

  /** The configured ports, with the one each piece asked to pick (port 0) replaced by the one it took. */
  boundPorts() {
    const ports = { ...this.config.ports };
    for (const name of Object.keys(ports)) {
      const bound = this.pieceInfo[name]?.port;
      if (ports[name] === 0 && Number.isInteger(bound)) ports[name] = bound;
    }
    return ports;
  }

  async startPiece(piece, needs, secrets) {
    await Promise.all(needs);
    const ctx = {
      host: this.config.host,
      stateDir: this.config.stateDir,
      config: this.config,
      log: (name, ...args) => this.log(name, ...args),
      pieces: this.pieceInfo,
      registerFault: (...a) => this.faultRegistry.register(...a),
      faultRegistry: this.faultRegistry,
    };
    const t0 = Date.now();
    let started;
    try {
      started = await withTimeout(piece.start(ctx), this.config.pieceStartTimeoutMs, `starting ${piece.name}`);
    } catch (e) {
      throw new Error(`piece ${piece.name} did not start: ${e.message}`);
    }
    if (!started || typeof started.stop !== 'function') throw new Error(`piece ${piece.name} returned no stop()`);
    this.started.push({ name: piece.name, stop: started.stop });
    this.pieceInfo[piece.name] = started.info ?? {};
    for (const ep of endpointsOf(started.info)) {
      await waitForPort(ep.host, ep.port);
      this.print(`${piece.name}: ${ep.label} ${ep.url}`);
    }
    Object.assign(secrets, started.info?.secrets ?? {});
    this.timings.push(`${piece.name} ${((Date.now() - t0) / 1000).toFixed(1)} s`);
  }

  async stop() {
    const failures = [];
    while (this.started.length) {
      const piece = this.started.pop();
      try {
        await withTimeout(Promise.resolve().then(piece.stop), 20_000, `stopping ${piece.name}`);
      } catch (e) {
        failures.push(`${piece.name}: ${e.message}`);
      }
    }
    const pid = readPid(this.config.stateDir);
    if (pid === process.pid) fs.rmSync(pidFile(this.config.stateDir), { force: true });
    fs.rmSync(runtimeFile(this.config.stateDir), { force: true });
    if (failures.length) throw new Error(`some pieces did not stop cleanly: ${failures.join('; ')}`);
  }
}
