// Starts pieces in-process on free ports with a temporary state folder.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loadConfig } from '../../src/config.js';
import { FaultRegistry } from '../../src/faults/registry.js';

export function tempStateDir(prefix = 'devnet-test-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

/**
 * Starts the named piece modules in order and returns { ctx, info(name), stop() }.
 * `overrides` are merged into the configuration (ports default to 0 = any free port).
 */
export async function startPieces(names, overrides = {}, { stateDir, extraPieces = {} } = {}) {
  const ownsStateDir = stateDir === undefined;
  stateDir ??= tempStateDir();
  const base = loadConfig({ DEVNET_STATE_DIR: stateDir });
  const config = {
    ...base,
    ports: { replica: 0, gateway: 0, nodeHttp: 0, postgres: 0, faults: 0, ...(overrides.ports ?? {}) },
    ...Object.fromEntries(Object.entries(overrides).filter(([k]) => k !== 'ports')),
  };
  const faultRegistry = new FaultRegistry();
  const pieces = { ...extraPieces };
  const started = [];
  const ctx = {
    host: '127.0.0.1',
    stateDir,
    config,
    pieces,
    log: () => {},
    registerFault: (...a) => faultRegistry.register(...a),
    faultRegistry,
  };
  try {
    for (const name of names) {
      const mod = await import(`../../src/pieces/${name}/index.js`);
      const { info, stop } = await mod.start(ctx);
      pieces[name] = info;
      started.push({ name, stop });
    }
  } catch (e) {
    for (const p of started.reverse()) await p.stop();
    if (ownsStateDir) fs.rmSync(stateDir, { recursive: true, force: true });
    throw e;
  }
  return {
    ctx,
    config,
    stateDir,
    info: (name) => pieces[name],
    async stop() {
      for (const p of [...started].reverse()) await p.stop();
      if (ownsStateDir) fs.rmSync(stateDir, { recursive: true, force: true });
    },
  };
}
