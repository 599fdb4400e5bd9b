import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Actor, Certificate, HttpAgent, pollForResponse } from '@dfinity/agent';
import { IDL } from '@dfinity/candid';
import { DelegationChain, DelegationIdentity, Ed25519KeyIdentity } from '@dfinity/identity';
import { Principal } from '@dfinity/principal';
import { bytesToHex } from '@noble/hashes/utils';
import { startPieces } from './helpers/pieces.js';
import { actorFor, agentFor, rawCall } from './helpers/ic.js';
import { decode } from '../src/lib/cbor.js';
import { FileMeta } from '../src/canisters/interface.js';
import { DEPLOYMENT_FILE, readEnvFile } from '../src/config.js';

const seed = (n) => new Uint8Array(32).fill(n);

function meta(content, extra = {}) {
  return { name: '1700000000000.json', size: BigInt(content.length), content_type: 'application/json', created_at: 1700000000000n, modified_at: 1700000000001n, ...extra };
}

for (const subnetDelegation of [false, true]) {
  describe(`replica emulator${subnetDelegation ? ' through a subnet delegation' : ''}`, () => {
    let net;
    let ids;
    let port;
    const user = Ed25519KeyIdentity.generate(seed(1));

    before(async () => {
      net = await startPieces(['replica'], { subnetDelegation, clientIdStart: 2n ** 53n + 5n });
      ({ port, canisterIds: ids } = net.info('replica'));
    });
    after(() => net.stop());

    test('status serves the deterministic root key that signs the certificates', async () => {
      const res = await fetch(`http://127.0.0.1:${port}/api/v2/status`);
      assert.equal(res.status, 200);
      const status = decode(new Uint8Array(await res.arrayBuffer()));
      assert.equal(bytesToHex(status.root_key), net.info('replica').rootKeyHex);
      assert.equal(status.root_key.length, 133);
      const agent = await agentFor(port, user);
      assert.equal(bytesToHex(agent.rootKey), net.info('replica').rootKeyHex);
      assert.equal(readEnvFile(DEPLOYMENT_FILE).icRootKey, net.info('replica').rootKeyHex, 'the deployment file names this root key');
    });

    const identities = {
      Ed25519: async () => user,
      delegated: async () => {
        const root = Ed25519KeyIdentity.generate(seed(12));
        const session = Ed25519KeyIdentity.generate(seed(13));
        const chain = await DelegationChain.create(root, session.getPublicKey(), new Date(Date.now() + 3600_000));
        return Object.assign(DelegationIdentity.fromDelegation(session, chain), { principalText: root.getPrincipal().toText() });
      },
    };
    for (const [kind, make] of Object.entries(identities)) {
      test(`every method answers a${kind === 'Ed25519' ? 'n' : ''} ${kind} identity through the official agent`, async () => {
        const identity = await make();
        const agent = await agentFor(port, identity);
        const node = actorFor(agent, ids.node);
        const rpc = actorFor(agent, ids.rpc);
        const storage = actorFor(agent, ids.storage);
        const me = identity.principalText ?? identity.getPrincipal().toText();

        assert.equal((await node.whoami()).toText(), me);
        const nodeClient = await node.ws_register(new Uint8Array(32).fill(9));
        const rpcClient = await rpc.ws_register(new Uint8Array(32).fill(8));
        assert.equal(typeof nodeClient, 'bigint');
        assert.ok(nodeClient >= 2n ** 53n + 5n, 'client ids start above 2^53 when configured');
        assert.equal(rpcClient, nodeClient + 1n);
        await assert.rejects(node.ws_register(new Uint8Array(31)), /32-byte raw Ed25519 public key/);

        const content = new TextEncoder().encode('"[]"');
        const uploaded = await storage.uploadFile(meta(content), [content]);
        assert.ok('ok' in uploaded);
        const [file] = await storage.getFile(uploaded.ok);
        assert.deepEqual(file, meta(content));
        assert.deepEqual(await storage.getFileContent(uploaded.ok), { ok: '"[]"' });
        assert.deepEqual(await storage.getFile(999_999), []);
        assert.ok('err' in (await storage.getFileContent(999_999)));
        assert.match((await storage.uploadFile(meta(content, { size: 7n }), [content])).err, /size mismatch/);

        assert.deepEqual(await node.getUserRewardHistory(me), { ok: [] });
        assert.ok('err' in (await node.getUserRewardHistory(Ed25519KeyIdentity.generate(seed(2)).getPrincipal().toText())));
      });
    }

    test('a method the canister does not serve is a certified rejection', async () => {
      const storage = Actor.createActor(({ IDL: I }) => I.Service({ whoami: I.Func([], [I.Principal], []) }), {
        agent: await agentFor(port, user),
        canisterId: ids.storage,
      });
      await assert.rejects(storage.whoami(), /has no update method 'whoami'/);
    });

    test('a delegated identity calls as the delegating principal, within its targets only', async () => {
      const root = Ed25519KeyIdentity.generate(seed(3));
      const session = Ed25519KeyIdentity.generate(seed(4));
      const chain = await DelegationChain.create(root, session.getPublicKey(), new Date(Date.now() + 3600_000), {
        targets: [Principal.fromText(ids.node), Principal.fromText(ids.storage)],
      });
      const delegated = DelegationIdentity.fromDelegation(session, chain);
      const agent = await agentFor(port, delegated, { retryTimes: 0 });
      assert.equal((await actorFor(agent, ids.node).whoami()).toText(), root.getPrincipal().toText());
      const content = new TextEncoder().encode('"x"');
      assert.ok('ok' in (await actorFor(agent, ids.storage).uploadFile(meta(content), [content])));
      await assert.rejects(actorFor(agent, ids.rpc).ws_register(new Uint8Array(32)), /not one of the delegation targets/);
    });

    test('a two-step delegation chain is followed to the signing key', async () => {
      const root = Ed25519KeyIdentity.generate(seed(5));
      const middle = Ed25519KeyIdentity.generate(seed(6));
      const session = Ed25519KeyIdentity.generate(seed(7));
      const first = await DelegationChain.create(root, middle.getPublicKey(), new Date(Date.now() + 3600_000));
      const chain = await DelegationChain.create(middle, session.getPublicKey(), new Date(Date.now() + 3600_000), { previous: first });
      const agent = await agentFor(port, DelegationIdentity.fromDelegation(session, chain));
      assert.equal((await actorFor(agent, ids.node).whoami()).toText(), root.getPrincipal().toText());
    });

    test('refused requests: expired delegation, wrong signature, foreign key, bad expiry', async () => {
      const root = Ed25519KeyIdentity.generate(seed(8));
      const session = Ed25519KeyIdentity.generate(seed(9));
      const expired = await DelegationChain.create(root, session.getPublicKey(), new Date(Date.now() - 60_000));
      const agent = await agentFor(port, DelegationIdentity.fromDelegation(session, expired), { retryTimes: 0 });
      await assert.rejects(actorFor(agent, ids.node).whoami(), /Specified sender delegation has expired/);

      // A delegation whose signature is not the delegating key's.
      const forged = await DelegationChain.create(session, session.getPublicKey(), new Date(Date.now() + 60_000));
      const badChain = DelegationChain.fromDelegations(forged.delegations, root.getPublicKey().toDer());
      const forgedAgent = await agentFor(port, DelegationIdentity.fromDelegation(session, badChain), { retryTimes: 0 });
      await assert.rejects(actorFor(forgedAgent, ids.node).whoami(), /Invalid delegation/);

      const cases = [
        {
          name: 'flipped signature bit',
          mutateEnvelope: (e) => (e.sender_sig[0] ^= 1),
          status: 403,
          text: /Failed to authenticate request 0x[0-9a-f]{64} due to: Invalid signature/,
        },
        {
          name: 'sender is not the key',
          mutateEnvelope: (e) => (e.sender_pubkey = new Uint8Array(root.getPublicKey().toDer())),
          status: 403,
          text: /does not match the public key/,
        },
        {
          name: 'expiry ten minutes ahead',
          expiryNs: BigInt(Date.now() + 10 * 60_000) * 1_000_000n,
          status: 400,
          text: /^Invalid request expiry: Specified ingress_expiry not within expected range: Minimum allowed expiry: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{9} UTC, Maximum allowed expiry: .* UTC, Provided expiry: +\d{4}/,
        },
        { name: 'expiry in the past', expiryNs: BigInt(Date.now() - 1000) * 1_000_000n, status: 400, text: /^Invalid request expiry/ },
        { name: 'signature missing', mutateEnvelope: (e) => delete e.sender_sig, status: 403, text: /sender_pubkey and sender_sig must be bytes/ },
        {
          name: 'anonymous sender with a signature',
          mutate: (c) => (c.sender = Uint8Array.of(4)),
          status: 403,
          text: /Signature is not allowed for the anonymous user/,
        },
        {
          name: 'canister id differs from the URL',
          mutate: (c) => (c.canister_id = Principal.fromText(ids.rpc).toUint8Array()),
          status: 400,
          text: /does not match effective canister id/,
        },
        { name: 'nonce too big', mutate: (c) => (c.nonce = new Uint8Array(33)), status: 400, text: /Nonce in request is too big/ },
      ];
      for (const c of cases) {
        const res = await rawCall(port, session, { canisterId: ids.node, ...c });
        assert.equal(res.status, c.status, c.name);
        assert.match(res.text, c.text, c.name);
      }
    });

    test('anonymous calls go through where the IC allows them; the canister decides', async () => {
      const agent = await HttpAgent.create({ host: `http://127.0.0.1:${port}`, shouldFetchRootKey: true });
      assert.ok((await actorFor(agent, ids.node).whoami()).isAnonymous());
      await assert.rejects(actorFor(agent, ids.node).ws_register(new Uint8Array(32)), /anonymous callers are not allowed/);
      const res = await fetch(`http://127.0.0.1:${port}/getUserData`);
      assert.equal(res.status, 404);
    });

    test('an asynchronous call is answered through read_state, to its sender only', async () => {
      const agent = await agentFor(port, user);
      const arg = IDL.encode([], []);
      const { requestId, response } = await agent.call(ids.node, { methodName: 'whoami', arg, callSync: false });
      assert.equal(response.status, 202);
      const { reply } = await pollForResponse(agent, Principal.fromText(ids.node), requestId);
      assert.equal(IDL.decode([IDL.Principal], reply)[0].toText(), user.getPrincipal().toText());

      const stranger = await agentFor(port, Ed25519KeyIdentity.generate(seed(10)), { retryTimes: 0 });
      const path = [new TextEncoder().encode('request_status'), requestId];
      await assert.rejects(stranger.readState(ids.node, { paths: [path] }), /not signed by the caller/);
    });

    test('the certificate names the request, its reply and the time', async () => {
      const agent = await agentFor(port, user);
      const { requestId, response } = await agent.call(ids.node, { methodName: 'whoami', arg: IDL.encode([], []) });
      const cert = await Certificate.create({ certificate: response.body.certificate, rootKey: agent.rootKey, canisterId: Principal.fromText(ids.node) });
      const status = cert.lookup_path(['request_status', requestId, 'status']);
      assert.equal(new TextDecoder().decode(status.value), 'replied');
      assert.equal(cert.lookup_path(['time']).status, 'Found');
      assert.equal(Boolean(cert.cert.delegation), subnetDelegation);
    });

    test('certificates hold only the paths asked for; the rest is pruned, an absent request provably so', async () => {
      const agent = await agentFor(port, user);
      const other = await agentFor(port, Ed25519KeyIdentity.generate(seed(12)));
      await actorFor(other, ids.node).whoami(); // another request in the state
      const { requestId, response } = await agent.call(ids.node, { methodName: 'whoami', arg: IDL.encode([], []) });
      const cert = await Certificate.create({ certificate: response.body.certificate, rootKey: agent.rootKey, canisterId: Principal.fromText(ids.node) });
      const kinds = (node, out = new Set()) => {
        out.add(node[0]);
        for (const child of node.slice(1)) if (Array.isArray(child)) kinds(child, out);
        return out;
      };
      assert.ok(kinds(cert.cert.tree).has(4), 'pruned nodes');
      const labels = (node, out = []) => {
        if (node[0] === 2) out.push(new TextDecoder().decode(node[1]));
        for (const child of node.slice(1)) if (Array.isArray(child)) labels(child, out);
        return out;
      };
      assert.ok(!labels(cert.cert.tree).includes('subnet') && !labels(cert.cert.tree).includes('canister'));

      const absent = new Uint8Array(32).fill(7);
      const state = await agent.readState(ids.node, { paths: [[new TextEncoder().encode('request_status'), absent]] });
      const read = await Certificate.create({ certificate: state.certificate, rootKey: agent.rootKey, canisterId: Principal.fromText(ids.node) });
      assert.equal(read.lookup_path(['request_status', absent, 'status']).status, 'Absent');
      assert.equal(read.lookup_path(['request_status', requestId, 'status']).status, 'Unknown', 'other requests stay hidden');
    });
  });
}

describe('forged certificates', () => {
  let net;
  let ids;
  let port;
  before(async () => {
    net = await startPieces(['replica']);
    ({ port, canisterIds: ids } = net.info('replica'));
  });
  after(() => net.stop());

  test('subnet delegation is on by default', () => {
    assert.equal(net.info('replica').subnetDelegation, true);
  });

  test('the official agent refuses each forgery', async () => {
    const faults = net.info('replica').faults;
    const cases = [
      ['bad_signature', /Invalid signature/],
      ['outside_ranges', /does not include the canister .* in the canister_ranges/],
      ['stale_time', /more than 5 minutes in the past/],
      ['wrong_type', /type mismatch: type on the wire text/],
    ];
    let n = 60;
    for (const [forgery, error] of cases) {
      const identity = Ed25519KeyIdentity.generate(seed(n++));
      const agent = await agentFor(port, identity, { retryTimes: 0 });
      faults.command({ mode: 'forge', forgery, method: 'getUserRewardHistory', count: null });
      await assert.rejects(actorFor(agent, ids.node).getUserRewardHistory(identity.getPrincipal().toText()), error, forgery);
      faults.reset();
      assert.ok(await actorFor(agent, ids.node).whoami(), `${forgery}: normal answers again`);
    }

    // Answering another request: the agent finds no status for its own and keeps polling, in vain.
    const agent = await agentFor(port, Ed25519KeyIdentity.generate(seed(70)), { retryTimes: 0 });
    faults.command({ mode: 'forge', forgery: 'other_request', method: 'whoami', count: null });
    const { requestId, response } = await agent.call(ids.node, { methodName: 'whoami', arg: IDL.encode([], []) });
    const cert = await Certificate.create({ certificate: response.body.certificate, rootKey: agent.rootKey, canisterId: Principal.fromText(ids.node) });
    assert.equal(cert.lookup_path(['request_status', requestId, 'status']).status, 'Absent');
    const state = await agent.readState(ids.node, { paths: [[new TextEncoder().encode('request_status'), requestId]] });
    const polled = await Certificate.create({ certificate: state.certificate, rootKey: agent.rootKey, canisterId: Principal.fromText(ids.node) });
    assert.equal(polled.lookup_path(['request_status', requestId, 'status']).status, 'Absent', 'a fault with count null stays until cleared');
    faults.reset();
    assert.throws(() => faults.command({ mode: 'forge', forgery: 'nonsense' }), /"forgery" must be one of/);
  });
});

test('a canister outside the delegated canister ranges is refused by the agent', async () => {
  const { DEFAULT_CANISTER_RANGES } = await import('../src/pieces/replica/index.js');
  const node = Principal.fromText('bkyz2-fmaaa-aaaaa-qaaaq-cai');
  const net = await startPieces(['replica'], { subnetDelegation: true, canisterRanges: [[node, node]] });
  try {
    assert.ok(DEFAULT_CANISTER_RANGES.length > 0);
    const { port, canisterIds } = net.info('replica');
    const agent = await agentFor(port, Ed25519KeyIdentity.generate(seed(11)));
    assert.ok(await actorFor(agent, canisterIds.node).whoami());
    await assert.rejects(actorFor(agent, canisterIds.storage).getFile(0), /does not include the canister be2us-64aaa-aaaaa-qaabq-cai in the canister_ranges/);
  } finally {
    await net.stop();
  }
});

test('FileMeta keeps nat64 sizes exact through Candid', () => {
  const value = { name: 'n', size: 2n ** 63n + 1n, content_type: 't', created_at: 0n, modified_at: 0n };
  assert.deepEqual(IDL.decode([FileMeta], IDL.encode([FileMeta], [value]))[0], value);
});

describe('node HTTP interface with open accounts', () => {
  let net;
  before(async () => {
    net = await startPieces(['replica'], { openAccounts: true });
  });
  after(async () => net?.stop());

  test('a new principal gets an empty account on first sight; the anonymous one does not', async () => {
    const port = net.info('replica').nodeHttpPort;
    const principal = Ed25519KeyIdentity.generate(seed(42)).getPrincipal().toText();
    const res = await fetch(`http://127.0.0.1:${port}/getUserData`, { headers: { Authorization: principal } });
    assert.equal(res.status, 200);
    const body = await res.json();
    assert.equal(body.user_principal_id, principal);
    assert.equal(body.balance, '0');
    const anonymous = await fetch(`http://127.0.0.1:${port}/getUserData`, { headers: { Authorization: '2vxsx-fae' } });
    assert.equal(anonymous.status, 401);
  });
});
