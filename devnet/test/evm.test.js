// The devnet chain with ethers: the contracts at the deployment's addresses,
// called the way the node client calls them (legacy EIP-155 transactions from
// the funding account, gas from the node's estimate), state kept across restarts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Contract, Interface, JsonRpcProvider, Transaction, Wallet, keccak256, toUtf8Bytes } from 'ethers';
import { start, CHAIN_ID } from '../src/pieces/evm/index.js';
import { ABI_ASSETS, ASSETS_DIR, BUILD_FILE, compileContracts } from '../contracts/compile.js';
import { DEPLOYMENT_FILE, readEnvFile } from '../src/config.js';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

function portOpen(port) {
  return new Promise((resolve) => net.connect(port, '127.0.0.1').on('connect', function () {
    this.destroy();
    resolve(true);
  }).on('error', () => resolve(false)));
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-evm-'));
const abiOf = (name) => JSON.parse(fs.readFileSync(path.join(ASSETS_DIR, ABI_ASSETS[name]), 'utf8'));
// The owner key as the client makes it: the first 32 characters of a principal text, as hex.
const OWNER_KEY = Buffer.from('x4xzk-ulcdt-vw6mf-kfzgk-7a3bf-ppn5j-qqnjb-uc5ur-ct4e2-w5wcl-fqe').toString('hex').slice(0, 64);
let port;
let env;
let piece;
let provider;
let funder;
const owner = new Wallet(OWNER_KEY).address;

before(async () => {
  port = await freePort();
  env = { DEVNET_ANVIL_PORT: String(port) };
  piece = await start({ host: '127.0.0.1', stateDir, log: () => {} }, env);
  provider = new JsonRpcProvider(piece.info.rpcUrl, CHAIN_ID, { staticNetwork: true });
  funder = new Wallet(piece.info.secrets.NORVANE_FUNDING_PK, provider);
});
after(async () => {
  provider?.destroy();
  await piece?.stop();
  fs.rmSync(stateDir, { recursive: true, force: true });
});

async function mined(hash) {
  for (let i = 0; i < 400; i++) {
    const receipt = await provider.getTransactionReceipt(hash);
    if (receipt) return receipt;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`${hash} not mined`);
}

/** Sends a call as the client does; `gasFactor` 2 for createWallet and mint, 1 (with gas price in the estimate) for storeStringHash. */
async function sendLikeClient(to, abi, fn, args, { gasFactor = 2n, from = funder } = {}) {
  const data = new Interface(abi).encodeFunctionData(fn, args);
  const gasPrice = BigInt(await provider.send('eth_gasPrice', []));
  const estimateRequest = { from: from.address, to, data };
  if (gasFactor === 1n) estimateRequest.gasPrice = `0x${gasPrice.toString(16)}`;
  const estimate = BigInt(await provider.send('eth_estimateGas', [estimateRequest]));
  const nonce = Number(await provider.send('eth_getTransactionCount', [from.address, 'pending']));
  const raw = await from.signTransaction({ type: 0, nonce, gasPrice, gasLimit: estimate * gasFactor, to, value: 0, data, chainId: CHAIN_ID });
  const hash = await provider.send('eth_sendRawTransaction', [raw]);
  return { hash, raw, receipt: await mined(hash) };
}

test('the contracts sit at the addresses of the deployment file and the funder is anvil account 0', async () => {
  const deployment = readEnvFile(DEPLOYMENT_FILE);
  assert.equal(piece.info.contracts.walletFactory, deployment.norvaneWalletFactory);
  assert.equal(piece.info.contracts.point, deployment.norvanePoint);
  assert.equal(piece.info.contracts.registry, deployment.norvaneDataIntegrityRegistry);
  assert.equal(Number(deployment.chainId), CHAIN_ID);
  assert.equal(piece.info.secrets.NORVANE_FUNDING_PK, 'ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80');
  assert.equal(funder.address, '0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266');
  assert.equal(Number((await provider.getNetwork()).chainId), CHAIN_ID);
  for (const address of Object.values(piece.info.contracts)) assert.notEqual(await provider.getCode(address), '0x');
});

test('the ABI assets and the committed build are what solc produces from the sources', async () => {
  const build = await compileContracts();
  const committed = JSON.parse(fs.readFileSync(BUILD_FILE, 'utf8'));
  assert.equal(committed.buildKey, build.buildKey);
  for (const [name, file] of Object.entries(ABI_ASSETS)) {
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(ASSETS_DIR, file), 'utf8')), build.contracts[name].abi, file);
    assert.equal(committed.contracts[name].bytecode, build.contracts[name].bytecode, name);
  }
  const signature = (name, fn) => new Interface(abiOf(name)).getFunction(fn);
  const checks = [
    ['NorvaneWalletFactory', 'createWallet', 'createWallet(address,uint256)', 'nonpayable', ['address']],
    ['NorvaneWalletFactory', 'getUserWallets', 'getUserWallets(address)', 'view', ['address[]']],
    ['NorvanePoint', 'mint', 'mint(address,uint256)', 'nonpayable', []],
    ['NorvaneDataIntegrityRegistry', 'storeStringHash', 'storeStringHash(string,string)', 'nonpayable', ['bytes32']],
  ];
  for (const [contract, fn, format, mutability, outputs] of checks) {
    const f = signature(contract, fn);
    assert.equal(f.format('sighash'), format);
    assert.equal(f.stateMutability, mutability);
    assert.deepEqual(f.outputs.map((o) => o.type), outputs);
  }
  assert.ok(Array.isArray(abiOf('NorvaneWallet')));
});

test('a wallet is created once per owner and salt, and getUserWallets lists it first', async () => {
  const factoryAddress = piece.info.contracts.walletFactory;
  const factory = new Contract(factoryAddress, abiOf('NorvaneWalletFactory'), provider);
  assert.deepEqual([...(await factory.getUserWallets(owner))], []);

  const { raw, receipt } = await sendLikeClient(factoryAddress, abiOf('NorvaneWalletFactory'), 'createWallet', [owner, 1]);
  assert.equal(receipt.status, 1);
  const tx = Transaction.from(raw);
  assert.equal(tx.type, 0);
  assert.ok([2 * CHAIN_ID + 35, 2 * CHAIN_ID + 36].includes(Number(tx.signature.networkV)), 'EIP-155 v for chain 10143');

  const [wallet] = await factory.getUserWallets(owner);
  assert.equal(wallet, await factory.computeWalletAddress(owner, 1));
  const walletContract = new Contract(wallet, abiOf('NorvaneWallet'), provider);
  assert.equal(await walletContract.owner(), owner);
  assert.equal(await walletContract.factory(), factoryAddress);

  // The same owner and salt again: the estimate fails, as the contract refuses.
  const data = factory.interface.encodeFunctionData('createWallet', [owner, 1]);
  await assert.rejects(provider.send('eth_estimateGas', [{ from: funder.address, to: factoryAddress, data }]), /wallet exists/);

  await sendLikeClient(factoryAddress, abiOf('NorvaneWalletFactory'), 'createWallet', [owner, 2]);
  const wallets = await factory.getUserWallets(owner);
  assert.equal(wallets.length, 2);
  assert.equal(wallets[0], wallet, 'the first wallet stays first');
});

test('only the funding account mints, in 18-decimal units', async () => {
  const point = new Contract(piece.info.contracts.point, abiOf('NorvanePoint'), provider);
  assert.equal(await point.decimals(), 18n);
  const amount = 1_250_000_000_000_000_000n; // an earning of 1.25
  const { receipt } = await sendLikeClient(piece.info.contracts.point, abiOf('NorvanePoint'), 'mint', [owner, amount]);
  assert.equal(receipt.status, 1);
  assert.equal(await point.balanceOf(owner), amount);
  const transfer = point.interface.parseLog(receipt.logs[0]);
  assert.equal(transfer.name, 'Transfer');
  assert.deepEqual([...transfer.args], ['0x0000000000000000000000000000000000000000', owner, amount]);

  await sendLikeClient(piece.info.contracts.point, abiOf('NorvanePoint'), 'mint', [owner, 0n]);
  assert.equal(await point.balanceOf(owner), amount, 'an amount of 0 goes through');

  const stranger = new Wallet('59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d', provider); // anvil account 1
  const data = point.interface.encodeFunctionData('mint', [stranger.address, 1n]);
  await assert.rejects(provider.send('eth_estimateGas', [{ from: stranger.address, to: piece.info.contracts.point, data }]), /not the minter/);
  const direct = await stranger.sendTransaction({ to: piece.info.contracts.point, data, gasLimit: 100_000 });
  assert.equal((await mined(direct.hash)).status, 0);
  assert.equal(await point.balanceOf(stranger.address), 0n);
});

test('storeStringHash stores the Keccak hash of the text and emits an event', async () => {
  const registryAddress = piece.info.contracts.registry;
  const registry = new Contract(registryAddress, abiOf('NorvaneDataIntegrityRegistry'), provider);
  const text = JSON.stringify(Array.from({ length: 20 }, (_, i) => ({ content: `post ${i} — café 🚀`, likesCount: i * 1500 })));
  const { receipt } = await sendLikeClient(registryAddress, abiOf('NorvaneDataIntegrityRegistry'), 'storeStringHash', [text, 'TWITTER_SCRAPE_RESULT'], { gasFactor: 1n });
  assert.equal(receipt.status, 1, 'the plain estimate is enough');
  const hash = keccak256(toUtf8Bytes(text));
  const event = registry.interface.parseLog(receipt.logs[0]);
  assert.equal(event.name, 'StringHashStored');
  assert.equal(event.args.hash, hash);
  assert.equal(event.args.submitter, funder.address);
  assert.equal(event.args.dataType, 'TWITTER_SCRAPE_RESULT');
  const record = await registry.getRecord(event.args.recordId);
  assert.equal(record.hash, hash);
  assert.equal(record.dataType, 'TWITTER_SCRAPE_RESULT');
  assert.equal(await registry.isStored(text), true);
  assert.equal(await registry.isStored(`${text} `), false);
  // The same text again is another record.
  await sendLikeClient(registryAddress, abiOf('NorvaneDataIntegrityRegistry'), 'storeStringHash', [text, 'TWITTER_SCRAPE_RESULT'], { gasFactor: 1n });
  assert.equal(await registry.timesStored(hash), 2n);
});

test('chain faults: the RPC down, a revert, "nonce too low", underpriced; nothing is minted by a refused send', async () => {
  const faults = piece.info.faults;
  const point = new Contract(piece.info.contracts.point, abiOf('NorvanePoint'), provider);
  const receiver = Wallet.createRandom().address;
  const before = await point.balanceOf(receiver);
  const mint = () => sendLikeClient(piece.info.contracts.point, abiOf('NorvanePoint'), 'mint', [receiver, 1n]);
  const cases = [
    ['revert', /execution reverted: "reverted by the devnet fault switch"/],
    ['nonce_too_low', /nonce too low/],
    ['underpriced', /transaction underpriced/],
  ];
  for (const [action, error] of cases) {
    faults.command({ action });
    await assert.rejects(mint(), error, action);
    assert.deepEqual(faults.command({ action: 'list' }).rules, [], `${action} is used up`);
  }
  assert.equal(await point.balanceOf(receiver), before, 'no refused send minted');

  faults.command({ action: 'down', count: 2 });
  for (let i = 0; i < 2; i++) {
    await assert.rejects(fetch(piece.info.rpcUrl, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"jsonrpc":"2.0","id":1,"method":"eth_chainId","params":[]}' }), /fetch failed/);
  }
  await mint();
  assert.equal(await point.balanceOf(receiver), before + 1n, 'the next send goes through');
  faults.command({ action: 'underpriced', count: null });
  faults.reset();
  assert.deepEqual(faults.command({ action: 'list' }).rules, []);
  assert.throws(() => faults.command({ action: 'explode' }), /"action" must be one of/);
});

test('a held transaction reaches the chain while its answer waits for the rule to be cleared', async () => {
  const faults = piece.info.faults;
  const point = new Contract(piece.info.contracts.point, abiOf('NorvanePoint'), provider);
  const receiver = Wallet.createRandom().address;
  faults.command({ action: 'hold', to: piece.info.contracts.point });
  assert.throws(() => faults.command({ action: 'hold', to: 'nobody' }), /"to" must be an address/);
  // A send to another contract passes untouched.
  await sendLikeClient(piece.info.contracts.registry, abiOf('NorvaneDataIntegrityRegistry'), 'storeStringHash', ['held?', 'TWITTER_SCRAPE_RESULT'], { gasFactor: 1n });
  let answered = false;
  const sending = sendLikeClient(piece.info.contracts.point, abiOf('NorvanePoint'), 'mint', [receiver, 7n]).then((sent) => {
    answered = true;
    return sent;
  });
  while (faults.command({ action: 'list' }).held === 0) await new Promise((r) => setTimeout(r, 20));
  for (let i = 0; i < 50 && (await point.balanceOf(receiver)) === 0n; i++) await new Promise((r) => setTimeout(r, 20));
  assert.equal(await point.balanceOf(receiver), 7n, 'the held transaction was mined');
  assert.equal(answered, false, 'its answer is still held');
  assert.equal(faults.command({ action: 'list' }).rules[0].held, 1);
  faults.command({ action: 'clear' });
  const { receipt } = await sending;
  assert.equal(receipt.status, 1);
  assert.equal(await point.balanceOf(receiver), 7n, 'mined once');
});

test('with a block time, transactions wait for the next block', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-evm-blocks-'));
  const slow = await start({ host: '127.0.0.1', stateDir: dir, log: () => {} }, { DEVNET_ANVIL_PORT: String(await freePort()), DEVNET_BLOCK_TIME_S: '2' });
  const chain = new JsonRpcProvider(slow.info.rpcUrl, CHAIN_ID, { staticNetwork: true });
  try {
    assert.equal(slow.info.blockTimeS, 2);
    const sender = new Wallet(slow.info.secrets.NORVANE_FUNDING_PK, chain);
    const sent = await sender.sendTransaction({ to: owner, value: 1n, type: 0 });
    assert.equal(await chain.getTransactionReceipt(sent.hash), null, 'not mined at once');
    assert.equal((await sent.wait()).status, 1);
    await assert.rejects(start({ host: '127.0.0.1', stateDir: dir, log: () => {} }, { DEVNET_ANVIL_PORT: String(await freePort()), DEVNET_BLOCK_TIME_S: '0.5' }), /DEVNET_BLOCK_TIME_S/);
  } finally {
    chain.destroy();
    await slow.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('stop ends anvil and frees its port; a restart keeps the chain', async () => {
  const factory = new Contract(piece.info.contracts.walletFactory, abiOf('NorvaneWalletFactory'), provider);
  const wallets = [...(await factory.getUserWallets(owner))];
  assert.equal(wallets.length, 2);
  const { pid } = piece.info;
  provider.destroy();
  await piece.stop();
  assert.equal(alive(pid), false, 'anvil process ended');
  assert.equal(await portOpen(port), false, 'port released');

  piece = await start({ host: '127.0.0.1', stateDir, log: () => {} }, env);
  provider = new JsonRpcProvider(piece.info.rpcUrl, CHAIN_ID, { staticNetwork: true });
  funder = new Wallet(piece.info.secrets.NORVANE_FUNDING_PK, provider);
  const again = new Contract(piece.info.contracts.walletFactory, abiOf('NorvaneWalletFactory'), provider);
  assert.deepEqual([...(await again.getUserWallets(owner))], wallets);
  const point = new Contract(piece.info.contracts.point, abiOf('NorvanePoint'), provider);
  assert.equal(await point.balanceOf(owner), 1_250_000_000_000_000_000n);
});

test('a saved chain with other contract code is set aside and the contracts are deployed afresh', async () => {
  await provider.send('anvil_setCode', [piece.info.contracts.registry, '0x6000']);
  provider.destroy();
  await piece.stop();
  const logs = [];
  piece = await start({ host: '127.0.0.1', stateDir, log: (...a) => logs.push(a.join(' ')) }, env);
  provider = new JsonRpcProvider(piece.info.rpcUrl, CHAIN_ID, { staticNetwork: true });
  funder = new Wallet(piece.info.secrets.NORVANE_FUNDING_PK, provider);
  assert.ok(logs.some((l) => /other code for NorvaneDataIntegrityRegistry/.test(l)), logs.join('\n'));
  assert.ok(fs.existsSync(path.join(stateDir, 'evm', 'anvil-state.previous.json')));
  const registry = new Contract(piece.info.contracts.registry, abiOf('NorvaneDataIntegrityRegistry'), provider);
  assert.equal(await registry.recordCount(), 0n);
  const factory = new Contract(piece.info.contracts.walletFactory, abiOf('NorvaneWalletFactory'), provider);
  assert.deepEqual([...(await factory.getUserWallets(owner))], [], 'a fresh chain');
});

test('an unreadable state file is set aside, and a taken port is reported as such', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-evm-broken-'));
  fs.mkdirSync(path.join(dir, 'evm'));
  fs.writeFileSync(path.join(dir, 'evm', 'anvil-state.json'), '{"truncated": ');
  const otherPort = await freePort();
  const other = await start({ host: '127.0.0.1', stateDir: dir, log: () => {} }, { DEVNET_ANVIL_PORT: String(otherPort) });
  try {
    assert.ok(fs.existsSync(path.join(dir, 'evm', 'anvil-state.previous.json')));
    assert.equal(other.info.contracts.walletFactory, piece.info.contracts.walletFactory);
    await assert.rejects(start({ host: '127.0.0.1', stateDir: dir, log: () => {} }, { DEVNET_ANVIL_PORT: String(otherPort) }), /port is in use/);
  } finally {
    await other.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
