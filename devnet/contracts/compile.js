// Compiles the devnet's contracts with solc from npm. Run directly
// (`node contracts/compile.js`) it writes build/contracts.json, which the
// devnet deploys from, and the client's ABI assets in assets/contracts.
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
export const CONTRACTS_DIR = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = path.join(CONTRACTS_DIR, 'src');
export const BUILD_FILE = path.join(CONTRACTS_DIR, 'build', 'contracts.json');
export const ASSETS_DIR = path.resolve(CONTRACTS_DIR, '..', '..', 'assets', 'contracts');

/** Each contract and the name of its ABI asset in the client. */
export const ABI_ASSETS = Object.freeze({
  NorvaneWalletFactory: 'norvane_wallet_factory.json',
  NorvaneWallet: 'norvane_wallet.json',
  NorvanePoint: 'norvane_point.json',
  NorvaneDataIntegrityRegistry: 'norvane_data_integrity_registry.json',
});

const SETTINGS = {
  optimizer: { enabled: true, runs: 200 },
  evmVersion: 'cancun',
  outputSelection: { '*': { '*': ['abi', 'evm.bytecode.object', 'evm.deployedBytecode.object'] } },
};

export function readSources() {
  const sources = {};
  for (const file of fs.readdirSync(SOURCE_DIR).filter((f) => f.endsWith('.sol')).sort()) {
    sources[file] = { content: fs.readFileSync(path.join(SOURCE_DIR, file), 'utf8') };
  }
  return sources;
}

export function solcVersion() {
  return require('solc/package.json').version;
}

/** Identifies a build: compiler version, settings and every source text. */
export function buildKey(sources = readSources()) {
  const hash = createHash('sha256').update(`solc ${solcVersion()}\n${JSON.stringify(SETTINGS)}\n`);
  for (const [name, { content }] of Object.entries(sources)) hash.update(`${name}\n${content.length}\n${content}`);
  return hash.digest('hex');
}

/** Compiles the sources; gives { buildKey, solcVersion, contracts: { Name: { abi, bytecode, deployedBytecode } } }. */
export async function compileContracts(sources = readSources()) {
  const solc = (await import('solc')).default;
  const output = JSON.parse(solc.compile(JSON.stringify({ language: 'Solidity', sources, settings: SETTINGS })));
  const errors = (output.errors ?? []).filter((e) => e.severity === 'error');
  if (errors.length) throw new Error(`solc failed:\n${errors.map((e) => e.formattedMessage).join('\n')}`);
  const contracts = {};
  for (const name of Object.keys(ABI_ASSETS)) {
    const unit = output.contracts[`${name}.sol`]?.[name];
    if (!unit) throw new Error(`solc gave no contract ${name}`);
    contracts[name] = {
      abi: unit.abi,
      bytecode: `0x${unit.evm.bytecode.object}`,
      deployedBytecode: `0x${unit.evm.deployedBytecode.object}`,
    };
  }
  return { buildKey: buildKey(sources), solcVersion: solc.version(), contracts };
}

export function abiAssetText(abi) {
  return `${JSON.stringify(abi, null, 2)}\n`;
}

async function main() {
  const build = await compileContracts();
  fs.mkdirSync(path.dirname(BUILD_FILE), { recursive: true });
  fs.writeFileSync(BUILD_FILE, `${JSON.stringify(build, null, 2)}\n`);
  fs.mkdirSync(ASSETS_DIR, { recursive: true });
  for (const [name, file] of Object.entries(ABI_ASSETS)) fs.writeFileSync(path.join(ASSETS_DIR, file), abiAssetText(build.contracts[name].abi));
  console.log(`compiled with solc ${build.solcVersion}: ${BUILD_FILE} and ${Object.keys(ABI_ASSETS).length} ABI assets in ${ASSETS_DIR}`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((e) => {
    console.error(e.message);
    process.exit(1);
  });
}
