// Settings of the local network: fixed defaults that match deploy/devnet.env,
// each overridable by an environment variable (documented in README.md).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const DEVNET_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const DEPLOYMENT_FILE = path.resolve(DEVNET_DIR, '..', 'deploy', 'devnet.env');

const DEFAULT_CANISTERS = {
  node: 'bkyz2-fmaaa-aaaaa-qaaaq-cai',
  rpc: 'bd3sg-teaaa-aaaaa-qaaba-cai',
  storage: 'be2us-64aaa-aaaaa-qaabq-cai',
};

/** Reads KEY=VALUE lines; comments and blank lines are skipped. */
export function readEnvFile(file) {
  const out = {};
  if (!fs.existsSync(file)) return out;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=(.*)$/.exec(line);
    if (m) out[m[1]] = m[2].trim();
  }
  return out;
}

function port(env, name, fallback) {
  const raw = env[name];
  if (raw === undefined || raw === '') return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${name} must be a port number, got "${raw}"`);
  return n;
}

function positiveInt(env, name, fallback) {
  const raw = env[name];
  if (raw === undefined || raw === '') return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n <= 0) throw new Error(`${name} must be a positive integer, got "${raw}"`);
  return n;
}

function flag(env, name, fallback) {
  const raw = env[name];
  if (raw === undefined || raw === '') return fallback;
  if (/^(1|true|yes|on)$/i.test(raw)) return true;
  if (/^(0|false|no|off)$/i.test(raw)) return false;
  throw new Error(`${name} must be 1 or 0, got "${raw}"`);
}

export function loadConfig(env = process.env) {
  const deployment = readEnvFile(DEPLOYMENT_FILE);
  const clientIdStart = env.DEVNET_CLIENT_ID_START ?? '1';
  if (!/^\d+$/.test(clientIdStart) || BigInt(clientIdStart) >= 2n ** 64n) {
    throw new Error(`DEVNET_CLIENT_ID_START must be a nat64 in decimal, got "${clientIdStart}"`);
  }
  return {
    host: '127.0.0.1',
    stateDir: path.resolve(env.DEVNET_STATE_DIR || path.join(DEVNET_DIR, 'state')),
    pieces: env.DEVNET_PIECES ? env.DEVNET_PIECES.split(',').map((s) => s.trim()).filter(Boolean) : null,
    ports: {
      replica: port(env, 'DEVNET_REPLICA_PORT', 4943),
      gateway: port(env, 'DEVNET_GATEWAY_PORT', 4944),
      nodeHttp: port(env, 'DEVNET_NODE_HTTP_PORT', 4945),
      postgres: port(env, 'DEVNET_POSTGRES_PORT', 55432),
      faults: port(env, 'DEVNET_FAULTS_PORT', 4950),
    },
    canisters: {
      node: deployment.nodeCanisterId || DEFAULT_CANISTERS.node,
      rpc: deployment.rpcCanisterId || DEFAULT_CANISTERS.rpc,
      storage: deployment.storageCanisterId || DEFAULT_CANISTERS.storage,
    },
    postgresDb: deployment.postgresDb || 'norvane_logs',
    subnetDelegation: flag(env, 'DEVNET_SUBNET_DELEGATION', true),
    openAccounts: flag(env, 'DEVNET_OPEN_ACCOUNTS', false),
    clientIdStart: BigInt(clientIdStart),
    taskIntervalMs: positiveInt(env, 'DEVNET_TASK_INTERVAL_MS', 30_000),
    taskTimeoutMs: positiveInt(env, 'DEVNET_TASK_TIMEOUT_MS', 120_000),
    registrationTimeoutMs: positiveInt(env, 'DEVNET_REGISTRATION_TIMEOUT_MS', 60_000),
    pieceStartTimeoutMs: positiveInt(env, 'DEVNET_PIECE_TIMEOUT_MS', 15_000),
  };
}
