// Piece "evm": an anvil chain with chain id 10143 and the network's contracts
// (wallet factory, points token, data integrity registry), deployed by the
// funding account. The chain's state is kept in the state folder.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { Wallet, parseEther, toBeHex } from 'ethers';
import { DEPLOYMENT_FILE, readEnvFile } from '../../config.js';
import { freePort } from '../../lib/free_port.js';
import { Anvil, anvilPidFile, endOrphanedAnvil, rpc } from './anvil.js';
import { loadArtifacts } from './artifacts.js';
import { ChainStateMismatch, ensureContracts } from './deploy.js';
import { ChainFaults, ChainRpcProxy } from './rpc_proxy.js';

export const order = 30;

export const CHAIN_ID = 10143;
// The first development account of anvil's public test mnemonic; it pays for every transaction.
const DEFAULT_FUNDING_KEY = 'ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80';
const DEPLOYMENT_KEYS = {
  NorvaneWalletFactory: 'norvaneWalletFactory',
  NorvanePoint: 'norvanePoint',
  NorvaneDataIntegrityRegistry: 'norvaneDataIntegrityRegistry',
};

function envPort(env, name, fallback) {
  const raw = env[name];
  if (raw === undefined || raw === '') return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${name} must be a port number, got "${raw}"`);
  return n;
}

function assertPortFree(host, port) {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', (e) => reject(new Error(`cannot start anvil on ${host}:${port}: ${e.code === 'EADDRINUSE' ? 'the port is in use' : e.message}`)));
    probe.listen(port, host, () => probe.close(() => resolve()));
  });
}

async function fund(rpcUrl, address, log) {
  const balance = BigInt(await rpc(rpcUrl, 'eth_getBalance', [address, 'latest']));
  if (balance === 0n) {
    await rpc(rpcUrl, 'anvil_setBalance', [address, toBeHex(parseEther('10000'))]);
    log(`funded ${address} with 10000 ETH`);
  }
}

export async function start(ctx, env = process.env) {
  const log = (...args) => ctx.log('evm', ...args);
  const configured = ctx.config?.ports?.anvil ?? envPort(env, 'DEVNET_ANVIL_PORT', 8545);
  // Clients reach the chain through the fault switch's forwarder on this port; anvil listens on another.
  const port = configured === 0 ? await freePort(ctx.host) : configured;
  const blockTimeRaw = env.DEVNET_BLOCK_TIME_S ?? '';
  const blockTimeS = blockTimeRaw === '' ? null : Number(blockTimeRaw);
  if (blockTimeS !== null && (!Number.isInteger(blockTimeS) || blockTimeS < 1 || blockTimeS > 60)) {
    throw new Error('DEVNET_BLOCK_TIME_S must be whole seconds from 1 to 60 (empty: a block per transaction)');
  }
  const funderKey = (env.DEVNET_FUNDING_PK || DEFAULT_FUNDING_KEY).replace(/^0x/, '').toLowerCase();
  if (!/^[0-9a-f]{64}$/.test(funderKey)) throw new Error('DEVNET_FUNDING_PK must be 64 hexadecimal digits');
  const funder = new Wallet(funderKey).address;
  const stateFile = path.join(ctx.stateDir, 'evm', 'anvil-state.json');
  const build = await loadArtifacts(ctx.stateDir, log);

  const setAside = (why) => {
    log(`${why}; starting a fresh chain (the old state is kept as anvil-state.previous.json)`);
    fs.renameSync(stateFile, path.join(path.dirname(stateFile), 'anvil-state.previous.json'));
  };
  const pidFile = anvilPidFile(ctx.stateDir);
  const launch = async () => {
    const orphan = await endOrphanedAnvil(pidFile);
    if (orphan) log(`ended anvil ${orphan}, left behind by a devnet that was killed`);
    await assertPortFree(ctx.host, port);
    const anvilPort = await freePort(ctx.host);
    const anvil = new Anvil({ host: ctx.host, port: anvilPort, chainId: CHAIN_ID, stateFile, pidFile, blockTimeS, log });
    try {
      await anvil.start();
    } catch (e) {
      if (!fs.existsSync(stateFile) || !/before answering/.test(e.message) || /in use/i.test(e.message)) throw e;
      setAside(`anvil could not load its saved state (${e.message})`);
      await anvil.start();
    }
    return anvil;
  };

  let anvil = await launch();
  let addresses;
  try {
    await fund(anvil.rpcUrl, funder, log);
    try {
      ({ addresses } = await ensureContracts({ rpcUrl: anvil.rpcUrl, chainId: CHAIN_ID, funderKey, build, log }));
    } catch (e) {
      if (!(e instanceof ChainStateMismatch)) throw e;
      await anvil.stop();
      setAside(e.message);
      anvil = await launch();
      await fund(anvil.rpcUrl, funder, log);
      ({ addresses } = await ensureContracts({ rpcUrl: anvil.rpcUrl, chainId: CHAIN_ID, funderKey, build, log }));
    }
  } catch (e) {
    await anvil.stop();
    throw e;
  }

  const faults = new ChainFaults();
  const proxy = new ChainRpcProxy({ upstream: anvil.rpcUrl, faults, log });
  try {
    await proxy.listen(port, ctx.host);
    ctx.registerFault?.('evm', (body) => faults.command(body), {
      description:
        'the chain RPC: {"action":"down"|"revert"|"nonce_too_low"|"underpriced","count"?} (count default 1, null = until cleared) | {"action":"hold","to"?,"count"?}: raw transactions (to that address) reach the chain, their answers are held until cleared | {"action":"clear"} | {"action":"list"}',
      reset: () => faults.reset(),
    });
  } catch (e) {
    await proxy.close();
    await anvil.stop();
    throw e;
  }
  const rpcUrl = `http://${ctx.host}:${port}/`;

  const deployment = readEnvFile(DEPLOYMENT_FILE);
  for (const [name, key] of Object.entries(DEPLOYMENT_KEYS)) {
    if (deployment[key] && deployment[key].toLowerCase() !== addresses[name].toLowerCase()) {
      log(`warning: ${name} is at ${addresses[name]}, but deploy/devnet.env names ${deployment[key]} (${key})`);
    }
  }
  return {
    info: {
      listen: { 'EVM chain (anvil)': rpcUrl },
      rpcUrl,
      anvilUrl: anvil.rpcUrl,
      port,
      blockTimeS,
      faults,
      chainId: CHAIN_ID,
      pid: anvil.child.pid,
      funder,
      contracts: {
        walletFactory: addresses.NorvaneWalletFactory,
        point: addresses.NorvanePoint,
        registry: addresses.NorvaneDataIntegrityRegistry,
      },
      abis: Object.fromEntries(Object.entries(build.contracts).map(([name, c]) => [name, c.abi])),
      secrets: { NORVANE_FUNDING_PK: funderKey },
    },
    stop: async () => {
      ctx.faultRegistry?.unregister?.('evm');
      await proxy.close();
      await anvil.stop();
    },
  };
}
