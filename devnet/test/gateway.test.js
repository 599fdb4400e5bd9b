import { after, before, describe, test } from 'node:test';
import fs from 'node:fs';
import assert from 'node:assert/strict';
import { Ed25519KeyIdentity } from '@dfinity/identity';
import WebSocket from 'ws';
import { startPieces, tempStateDir } from './helpers/pieces.js';
import { actorFor, agentFor } from './helpers/ic.js';
import { GatewayClient } from './helpers/gateway_client.js';
import { encode } from '../src/lib/cbor.js';
import { taskCycle } from '../src/network/network.js';
import { referralCodeOf } from '../src/canisters/node_http.js';

const TASKS = [
  { type: 'TWITTER_POST', url: 'http://127.0.0.1:4946/alice/status/1' },
  { type: 'TWITTER_POST', url: 'http://127.0.0.1:4946/bob/status/2' },
  { type: 'TWITTER_PROFILE', url: 'http://127.0.0.1:4946/alice' },
  { type: 'TWITTER_FOLLOW_LIST', url: 'http://127.0.0.1:4946/alice/following' },
  { type: 'PLAIN_PAGE', url: 'http://127.0.0.1:4946/about' },
];

const seed = (n) => new Uint8Array(32).fill(n);
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

async function upload(agent, storageId, text) {
  const content = new TextEncoder().encode(JSON.stringify(text));
  const now = BigInt(Date.now());
  const res = await actorFor(agent, storageId).uploadFile(
    { name: `${now}.json`, size: BigInt(content.length), content_type: 'application/json', created_at: now, modified_at: now },
    [content],
  );
  return res.ok;
}

test('tasks cycle through the kinds, each kind through its pages', () => {
  assert.deepEqual(
    taskCycle(TASKS).map((t) => t.url),
    [TASKS[0], TASKS[2], TASKS[3], TASKS[4], TASKS[1]].map((t) => t.url),
  );
  assert.deepEqual(taskCycle(undefined), []);
  assert.deepEqual(taskCycle([{ type: 1 }, null, { type: 'X', url: 'u' }]), [{ type: 'X', url: 'u' }]);
});

describe('gateway', () => {
  let net;
  let ids;
  let url;
  const user = Ed25519KeyIdentity.generate(seed(21));
  const principal = user.getPrincipal().toText();
  let agent;
  const clients = [];

  const connect = async (canister, { register = true, who = user, whoAgent } = {}) => {
    const a = whoAgent ?? agent;
    const c = await new GatewayClient({ url, agent: a, canisterId: ids[canister], principal: who.getPrincipal().toText() }).open();
    clients.push(c);
    if (register) c.register();
    return c;
  };

  before(async () => {
    net = await startPieces(
      ['replica', 'gateway'],
      // Client ids above 2^53 travel through the frames exactly.
      { taskIntervalMs: 100, taskTimeoutMs: 60_000, registrationTimeoutMs: 2000, clientIdStart: 2n ** 53n + 1n },
      { extraPieces: { x: { tasks: TASKS } } },
    );
    ids = net.info('replica').canisterIds;
    url = net.info('gateway').url;
    agent = await agentFor(net.info('replica').port, user);
  });
  after(async () => {
    for (const c of clients) c.close();
    await net.stop();
  });

  test('a node registers, receives a task, delivers a result and is rewarded', async () => {
    const rpc = await connect('rpc');
    assert.deepEqual(await rpc.next(), { message: 'Client connect open' });
    const node = await connect('node');
    assert.ok(node.clientId > 2n ** 53n);
    const task = await node.next((m) => m.function === 'TWITTER_SCRAPE');
    assert.equal(task.type, 'TWITTER_POST');
    assert.equal(task.url, TASKS[0].url);

    const fileId = await upload(agent, ids.storage, '[]');
    rpc.sendMakeMessage(String(fileId), 'TWITTER_SCRAPE_RESULT', node.clientId);
    const note = await node.next((m) => m.function === 'NOTIFICATION');
    assert.deepEqual(note, { function: 'NOTIFICATION', type: 'TWITTER_POST', balance: '2.5', todaysEarning: '2.5', earning: '2.5' });

    const history = await actorFor(agent, ids.node).getUserRewardHistory(principal);
    assert.equal(history.ok.length, 1);
    assert.equal(history.ok[0].jobType, 'TWITTER_POST');
    assert.equal(history.ok[0].target, TASKS[0].url);
    assert.equal(history.ok[0].reward, 2.5);
    assert.equal(history.ok[0].user_principal_id, principal);
    assert.ok(history.ok[0].completeAt >= history.ok[0].assignedAt);

    const port = net.info('replica').nodeHttpPort;
    const res = await fetch(`http://127.0.0.1:${port}/getUserData`, { headers: { Authorization: principal } });
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), {
      user_principal_id: principal,
      balance: '2.5',
      todaysEarnings: '2.5',
      referralCode: referralCodeOf(principal),
      totalReferral: '0',
    });
    const unknown = Ed25519KeyIdentity.generate(seed(99)).getPrincipal().toText();
    for (const auth of [undefined, unknown, 'not-a-principal']) {
      const r = await fetch(`http://127.0.0.1:${port}/getUserData`, { headers: auth ? { Authorization: auth } : {} });
      assert.equal(r.status, 401, String(auth));
    }

    // The next task comes once the first is answered, and is of the next kind.
    const second = await node.next((m) => m.function === 'TWITTER_SCRAPE');
    assert.equal(second.type, 'TWITTER_PROFILE');
    // The same file earns nothing twice; a file of nobody's task earns nothing.
    rpc.sendMakeMessage(String(fileId), 'TWITTER_SCRAPE_RESULT', node.clientId);
    rpc.sendMakeMessage('424242', 'TWITTER_SCRAPE_RESULT', node.clientId);
    await wait(200);
    assert.equal((await actorFor(agent, ids.node).getUserRewardHistory(principal)).ok.length, 1);
    const secondFile = await upload(agent, ids.storage, '{"a":1}');
    rpc.sendMakeMessage(String(secondFile), 'TWITTER_SCRAPE_RESULT', null);
    const note2 = await node.next((m) => m.function === 'NOTIFICATION');
    assert.deepEqual([note2.type, note2.balance, note2.earning], ['TWITTER_PROFILE', '4.5', '2']);
    assert.deepEqual(node.rawSequences, node.rawSequences.map((_, i) => BigInt(i)), 'incoming numbers count up from 0');
    rpc.close();
    node.close();
  });

  test('frames that break the rules close the connection', async () => {
    const other = Ed25519KeyIdentity.generate(seed(22));
    const otherAgent = await agentFor(net.info('replica').port, other);
    const cases = [
      { name: 'registration signed by another key', act: (c) => c.register(c.registrationFrame({ sig: new Uint8Array(64).fill(1) })), reason: /registration signature/ },
      {
        name: 'registration naming another canister',
        act: (c) => {
          c.canisterId = ids.node;
          c.register();
        },
        reason: /registered with another canister/,
      },
      {
        name: 'registration naming another principal',
        act: (c) => {
          c.principal = other.getPrincipal().toText();
          c.register();
        },
        reason: /not the principal that registered/,
      },
      {
        name: 'registration of an unknown client id',
        act: (c) => {
          c.clientId += 1000n;
          c.register();
        },
        reason: /not registered or already connected/,
      },
      { name: 'text frame', act: (c) => c.ws.send('hello'), code: 1003 },
      { name: 'garbage', act: (c) => c.ws.send(Uint8Array.of(0xbf, 1, 2)), reason: /not valid CBOR/ },
      { name: 'message before registration', act: (c) => c.sendMakeMessage('{}', 'X'), reason: /client_canister_id/ },
      {
        name: 'message with a wrong signature',
        registered: true,
        act: (c) => c.sendMakeMessage('{}', 'X', 0n, { sig: new Uint8Array(64) }),
        reason: /message signature/,
      },
      { name: 'message numbered 1 first', registered: true, act: (c) => c.sendMakeMessage('{}', 'X', 0n, { sequenceNum: 1n }), reason: /sequence number 1, expected 0/ },
      {
        name: 'a replayed message',
        registered: true,
        act: (c) => {
          const frame = c.messageFrame('X', '{}');
          c.ws.send(frame);
          c.ws.send(frame);
        },
        reason: /sequence number 0, expected 1/,
      },
      {
        name: 'message for another user',
        registered: true,
        act: (c) => c.sendMakeMessage('{}', 'X', 0n, { principal: other.getPrincipal().toText() }),
        reason: /not the principal of the connection/,
      },
      { name: 'message without a signature', registered: true, act: (c) => c.ws.send(encode({ val: c.messageFrame('X', '{}') })), reason: /"sig"/ },
    ];
    for (const c of cases) {
      const client = await connect('rpc', { register: false });
      if (c.registered) {
        client.register();
        await client.next((m) => m.message === 'Client connect open');
      }
      c.act(client);
      const closed = await client.waitClosed();
      assert.equal(closed.code, c.code ?? 1008, c.name);
      if (c.reason) assert.match(closed.reason, c.reason, c.name);
    }

    // A client id is claimed once: a second registration of it is refused.
    const first = await connect('node', { whoAgent: otherAgent, who: other });
    await wait(50);
    const copy = new WebSocket(url);
    await new Promise((r) => copy.once('open', r));
    const closedCopy = new Promise((r) => copy.once('close', (code, reason) => r({ code, reason: reason.toString() })));
    copy.send(first.registrationFrame());
    assert.match((await closedCopy).reason, /already connected/);
    first.close();

    // Silence after connecting ends the connection.
    const silent = await connect('node', { register: false });
    assert.equal((await silent.waitClosed(4000)).reason, 'registration frame not received in time');
  });

  test('the fault switch drops, reorders, garbles, numbers out of order and closes', async () => {
    const faults = net.ctx.faultRegistry.get('gateway').handler;
    const rpc = await connect('rpc');
    await rpc.next((m) => m.message === 'Client connect open');
    const send = (data, extra = {}) => faults({ action: 'send', principal, canister: 'rpc', data, ...extra });

    for (const kind of ['garbage', 'text', 'didl_text', 'no_val', 'bad_sequence_type']) send(undefined, { kind });
    send({ n: 'late' }, { sequenceNum: 9 });
    send({ n: 1 });
    assert.deepEqual(await rpc.next((m) => m.n !== undefined), { n: 1 });

    faults({ action: 'reorder', principal, canister: 'rpc' });
    send({ n: 2 });
    send({ n: 3 });
    await rpc.next((m) => m.n === 2);
    assert.deepEqual(rpc.rawSequences.slice(-2), [3n, 2n], 'the held frame goes out after the next one');

    faults({ action: 'drop', principal, canister: 'rpc', count: 1 });
    send({ n: 4 });
    send({ n: 5 });
    await wait(100);
    assert.equal(rpc.messages.find((m) => m.n === 4 || m.n === 5), undefined, 'after a lost frame nothing is accepted');

    assert.throws(() => faults({ action: 'close', principal: 'aaaaa-aa' }), /no registered connection/);
    assert.throws(() => faults({ action: 'close', principal, code: 1006 }), /valid WebSocket close code/);
    assert.deepEqual(faults({ action: 'close', principal, canister: 'rpc', code: 4000 }), { closed: 1 });
    assert.equal((await rpc.waitClosed()).code, 4000);
  });

  test('a task can be dispatched at once; without the X pages none is', async () => {
    const node = await connect('node');
    await wait(50);
    const jobs = net.ctx.faultRegistry.get('gateway').handler({ action: 'dispatch', principal, type: 'TWITTER_PROFILE', url: 'http://x/p' });
    assert.equal(jobs.jobs.length, 1);
    const task = await node.next((m) => m.url === 'http://x/p');
    assert.equal(task.type, 'TWITTER_PROFILE');
    node.close();

    const bare = await startPieces(['replica', 'gateway'], { taskIntervalMs: 50 });
    try {
      const a = await agentFor(bare.info('replica').port, user);
      const c = await new GatewayClient({ url: bare.info('gateway').url, agent: a, canisterId: ids.node, principal }).open();
      c.register();
      await wait(300);
      assert.equal(c.messages.length, 0);
      assert.throws(() => bare.ctx.faultRegistry.get('gateway').handler({ action: 'dispatch' }), /no tasks configured/);
      c.close();
    } finally {
      await bare.stop();
    }
  });
});

test('a restart keeps stored files and reward rows', async () => {
  const stateDir = tempStateDir();
  const user = Ed25519KeyIdentity.generate(seed(31));
  const principal = user.getPrincipal().toText();
  const first = await startPieces(['replica', 'gateway'], { taskIntervalMs: 50 }, { stateDir, extraPieces: { x: { tasks: TASKS } } });
  const ids = first.info('replica').canisterIds;
  let fileId;
  try {
    const agent = await agentFor(first.info('replica').port, user);
    const rpc = await new GatewayClient({ url: first.info('gateway').url, agent, canisterId: ids.rpc, principal }).open();
    rpc.register();
    const node = await new GatewayClient({ url: first.info('gateway').url, agent, canisterId: ids.node, principal }).open();
    node.register();
    await node.next((m) => m.function === 'TWITTER_SCRAPE');
    fileId = await upload(agent, ids.storage, 'kept');
    rpc.sendMakeMessage(String(fileId), 'TWITTER_SCRAPE_RESULT', node.clientId);
    await node.next((m) => m.function === 'NOTIFICATION');
    rpc.close();
    node.close();
  } finally {
    await first.stop();
  }
  const second = await startPieces(['replica'], {}, { stateDir });
  try {
    const agent = await agentFor(second.info('replica').port, user);
    assert.deepEqual(await actorFor(agent, ids.storage).getFileContent(fileId), { ok: '"kept"' });
    assert.equal((await actorFor(agent, ids.node).getUserRewardHistory(principal)).ok.length, 1);
    const res = await fetch(`http://127.0.0.1:${second.info('replica').nodeHttpPort}/getUserData`, { headers: { Authorization: principal } });
    assert.equal((await res.json()).balance, '2.5');
  } finally {
    await second.stop();
    fs.rmSync(stateDir, { recursive: true, force: true });
  }
});
