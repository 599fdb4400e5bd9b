// Piece "replica": the IC replica emulator with the node, RPC and storage
// canisters, and the node canister's HTTP interface.
import path from 'node:path';
import { Principal } from '@dfinity/principal';
import { bytesToHex } from '@noble/hashes/utils';
import { Certifier } from '../../replica/certifier.js';
import { ReplicaFaults } from '../../replica/faults.js';
import { Replica } from '../../replica/server.js';
import { Ledger } from '../../canisters/ledger.js';
import { WsRegistry } from '../../canisters/ws_registry.js';
import { createCanisters } from '../../canisters/canisters.js';
import { createNodeHttpServer } from '../../canisters/node_http.js';
import { loadConfig } from '../../config.js';

/** The pieces this one needs; it starts side by side with the others. */
export const after = [];

export const order = 50;

/** The canister ranges of the devnet subnet: every id of the form 80000000 0010 xxxx 01 01. */
export const DEFAULT_CANISTER_RANGES = [
  [Principal.fromHex('80000000001000000101'), Principal.fromHex('800000000010ffff0101')],
];

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

export async function start(ctx) {
  const config = ctx.config ?? loadConfig();
  const log = (...args) => ctx.log('replica', ...args);
  const ledger = new Ledger(path.join(ctx.stateDir, 'replica'));
  const registry = new WsRegistry({ ledger, clientIdStart: config.clientIdStart });
  const canisters = createCanisters({ ids: config.canisters, ledger, registry });
  const certifier = new Certifier({
    delegation: config.subnetDelegation,
    canisterRanges: config.canisterRanges ?? DEFAULT_CANISTER_RANGES,
  });
  const faults = new ReplicaFaults();
  const replica = new Replica({ certifier, canisters, faults, log });
  const nodeHttp = createNodeHttpServer({ ledger, openAccounts: config.openAccounts });

  const replicaPort = await replica.listen(config.ports.replica, ctx.host);
  let nodePort;
  try {
    nodePort = await listen(nodeHttp, config.ports.nodeHttp, ctx.host);
  } catch (e) {
    await replica.close();
    throw e;
  }
  ctx.registerFault?.('replica', (body) => faults.command(body), {
    description:
      'IC calls: {"mode":"status","status":429|503,...} | {"mode":"reject","code":5,"message":...} | ' +
      '{"mode":"reject","certified":false} | {"mode":"timeout","processingMs":N|null} | {"mode":"stale","ageMs":N,"enabled":true|false} | {"mode":"clear"}; ' +
      'optional "method", "canister", "endpoint", "count" (default 1, null = until cleared)',
    reset: () => faults.reset(),
  });

  return {
    info: {
      listen: {
        replica: `http://${ctx.host}:${replicaPort}`,
        'node canister HTTP': `http://${ctx.host}:${nodePort}`,
      },
      port: replicaPort,
      nodeHttpPort: nodePort,
      rootKeyHex: bytesToHex(certifier.rootKeyDer),
      subnetDelegation: certifier.useDelegation,
      canisterIds: { ...config.canisters },
      ledger,
      registry,
      canisters,
      faults,
    },
    stop: async () => {
      await replica.close();
      await new Promise((resolve) => {
        nodeHttp.close(() => resolve());
        nodeHttp.closeAllConnections();
      });
    },
  };
}
