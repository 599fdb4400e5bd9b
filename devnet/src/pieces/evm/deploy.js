// Deploys the four contracts' three entry points from the funding account's
// first nonces (factory 0, points 1, registry 2), or finds them already there.
import { ContractFactory, JsonRpcProvider, Wallet, getCreateAddress } from 'ethers';

export const DEPLOY_ORDER = ['NorvaneWalletFactory', 'NorvanePoint', 'NorvaneDataIntegrityRegistry'];

export class ChainStateMismatch extends Error {}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function receipt(provider, hash) {
  for (let i = 0; i < 400; i++) {
    const r = await provider.getTransactionReceipt(hash);
    if (r) return r;
    await sleep(25);
  }
  throw new Error(`transaction ${hash} was not mined`);
}

/** The contract addresses of a funding account: its creations at nonces 0, 1 and 2. */
export function contractAddresses(funder) {
  return Object.fromEntries(DEPLOY_ORDER.map((name, nonce) => [name, getCreateAddress({ from: funder, nonce })]));
}

/**
 * Makes sure the contracts of `build` run at the funding account's addresses.
 * Throws ChainStateMismatch when the chain holds other code there.
 */
export async function ensureContracts({ rpcUrl, chainId, funderKey, build, log }) {
  const provider = new JsonRpcProvider(rpcUrl, chainId, { staticNetwork: true, batchMaxCount: 1 });
  try {
    const funder = new Wallet(funderKey, provider);
    const addresses = contractAddresses(funder.address);
    const nonce = await provider.getTransactionCount(funder.address, 'latest');
    if (nonce === 0) {
      const hashes = [];
      for (const [i, name] of DEPLOY_ORDER.entries()) {
        const { abi, bytecode } = build.contracts[name];
        const tx = await new ContractFactory(abi, bytecode).getDeployTransaction();
        const sent = await funder.sendTransaction({ ...tx, nonce: i, chainId });
        hashes.push([name, sent.hash]);
      }
      for (const [name, hash] of hashes) {
        const r = await receipt(provider, hash);
        if (r.status !== 1 || r.contractAddress !== addresses[name]) throw new Error(`deploying ${name} failed (${hash})`);
      }
      log(`deployed ${DEPLOY_ORDER.map((n) => `${n} ${addresses[n]}`).join(', ')}`);
      return { addresses, deployed: true };
    }
    for (const name of DEPLOY_ORDER) {
      const code = await provider.getCode(addresses[name]);
      if (code.toLowerCase() !== build.contracts[name].deployedBytecode.toLowerCase()) {
        throw new ChainStateMismatch(`the saved chain holds other code for ${name} at ${addresses[name]}`);
      }
    }
    return { addresses, deployed: false };
  } finally {
    provider.destroy();
  }
}
