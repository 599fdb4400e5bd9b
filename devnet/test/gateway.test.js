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
import { Expectations } from '../src/pieces/x/expectations.js';

// Each with what its page holds: the records of a collecting kind, the markup of a plain page.
const TASKS = [
  { type: 'TWITTER_POST', url: 'http://127.0.0.1:4946/alice/status/1', expected: [] },
  { type: 'TWITTER_POST', url: 'http://127.0.0.1:4946/bob/status/2', expected: [{ content: 'b', likesCount: 2 }] },
  { type: 'TWITTER_PROFILE', url: 'http://127.0.0.1:4946/alice', expected: [{ a: 1 }] },
  { type: 'TWITTER_FOLLOW_LIST', url: 'http://127.0.0.1:4946/alice/following', expected: null },
  { type: 'PLAIN_PAGE', url: 'http://127.0.0.1:4946/about', expected: '<html><body><p>about "us"</p></body></html>' },
];

const seed = (n) => new Uint8Array(32).fill(n);
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// Stores a result as the client does: the text as one JSON string literal. `raw` bytes are stored as given.
async function upload(agent, storageId, text, { contentType = 'application/json', raw } = {}) {
  const content = raw ?? new TextEncoder().encode(JSON.stringify(text));
  const now = BigInt(Date.now());
  const res = await actorFor(agent, storageId).uploadFile(
    { name: `${now}.json`, size: BigInt(content.length), content_type: contentType, created_at: now, modified_at: now },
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

const nowUs = () => BigInt(Date.now()) * 1000n;
// Writes the text key's integer value 0 in a two-byte head (18 00) instead of one byte.
const widenZero = (key) => (bytes) => {
  const needle = Buffer.concat([Buffer.from([0x60 + key.length]), Buffer.from(key), Buffer.from([0x00])]);
  const at = Buffer.from(bytes).indexOf(needle);
  assert.ok(at >= 0, `no ${key} = 0 in the encoding`);
  const end = at + needle.length;
  return Uint8Array.from([...bytes.subarray(0, end - 1), 0x18, 0x00, ...bytes.subarray(end)]);
};
// Frames the gateway refuses because they break the encoding rules, not just the protocol.
const strictFrameCases = [
  ...[
    ['in milliseconds', BigInt(Date.now())],
    ['in nanoseconds', nowUs() * 1000n],
    ['ten minutes old', nowUs() - 600_000_000n],
    ['ten minutes ahead', nowUs() + 600_000_000n],
  ].map(([name, timestamp]) => ({
    name: `timestamp ${name}`,
    registered: true,
    act: (c) => c.sendMakeMessage('{}', 'X', 0n, { timestamp }),
    reason: /timestamp \d+ is not microseconds/,
  })),
  { name: 'message without node_client_id', registered: true, act: (c) => c.sendMakeMessage('{}', 'X', 0n, { omitNodeClientId: true }), reason: /needs "node_client_id"/ },
  ...['frame', 'val', 'message'].map((what) => ({
    name: `message ${what} without the self-describe tag`,
    registered: true,
    act: (c) => c.sendMakeMessage('{}', 'X', 0n, { untagged: [what] }),
    reason: /does not start with the self-describe tag/,
  })),
  ...['frame', 'content'].map((what) => ({
    name: `registration ${what} without the self-describe tag`,
    act: (c) => c.register(c.registrationFrame({ untagged: [what] })),
    reason: /does not start with the self-describe tag/,
  })),
  {
    name: 'sequence number in a longer head than needed',
    registered: true,
    act: (c) => c.sendMakeMessage('{}', 'X', 0n, { patch: widenZero('sequence_num') }),
    reason: /not in its shortest encoding/,
  },
];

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
    const secondFile = await upload(agent, ids.storage, '[{"a":1}]');
    rpc.sendMakeMessage(String(secondFile), 'TWITTER_SCRAPE_RESULT', node.clientId);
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
      ...strictFrameCases,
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

  test('the fault switch cuts connections, refuses upgrades, and DELETE /faults clears what is pending', async () => {
    const faults = net.ctx.faultRegistry.get('gateway').handler;
    const upgradesBefore = faults({ action: 'list' }).upgrades;
    faults({ action: 'refuse_upgrade', status: 503, count: 2 });
    for (let i = 0; i < 2; i++) await assert.rejects(connect('rpc'), /Unexpected server response: 503/);
    const rpc = await connect('rpc');
    await rpc.next((m) => m.message === 'Client connect open');
    assert.deepEqual(faults({ action: 'cut', principal, canister: 'rpc' }), { cut: 1 });
    assert.equal((await rpc.waitClosed()).code, 1006, 'no close frame came');

    const fresh = await connect('rpc');
    await fresh.next((m) => m.message === 'Client connect open');
    assert.equal(faults({ action: 'list' }).upgrades, upgradesBefore + 4, 'every upgrade is counted, refused ones too');
    const send = (n) => faults({ action: 'send', principal, canister: 'rpc', data: { n } });
    faults({ action: 'reorder', principal, canister: 'rpc' });
    send(1);
    faults({ action: 'drop', principal, canister: 'rpc', count: 5 });
    faults({ action: 'refuse_upgrade', count: null });
    await net.ctx.faultRegistry.resetAll();
    assert.deepEqual(await fresh.next((m) => m.n === 1), { n: 1 }, 'the held frame went out');
    send(2);
    assert.deepEqual(await fresh.next((m) => m.n === 2), { n: 2 }, 'nothing more is dropped');
    const after = await connect('node');
    await wait(50);
    assert.equal(after.closed, null, 'upgrades are accepted again');
    assert.throws(() => faults({ action: 'refuse_upgrade', status: 200 }), /HTTP error status/);
    for (const c of [fresh, after]) c.close();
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

describe('results are judged by what the page holds', () => {
  let net;
  let ids;
  const opened = [];
  const [post, , profile, followList, page] = TASKS;
  const records = (t) => JSON.stringify(t.expected);

  // A user of its own with its RPC and NODE connections, and one task pending.
  const session = async (n, task) => {
    const user = Ed25519KeyIdentity.generate(seed(n));
    const principal = user.getPrincipal().toText();
    const agent = await agentFor(net.info('replica').port, user);
    const open = async (canister) => {
      const c = await new GatewayClient({ url: net.info('gateway').url, agent, canisterId: ids[canister], principal }).open();
      opened.push(c);
      c.register();
      return c;
    };
    const rpc = await open('rpc');
    await rpc.next((m) => m.message === 'Client connect open');
    const node = await open('node');
    await wait(50);
    const faults = net.ctx.faultRegistry.get('gateway').handler;
    faults({ action: 'dispatch', principal, type: task.type, url: task.url });
    await node.next((m) => m.function === 'TWITTER_SCRAPE');
    const verdict = async () => {
      for (let i = 0; i < 100; i++) {
        const mine = faults({ action: 'list' }).results.filter((r) => r.principal === principal);
        if (mine.length) return mine.at(-1);
        await wait(20);
      }
      throw new Error('no verdict');
    };
    return { principal, agent, rpc, node, verdict };
  };

  before(async () => {
    net = await startPieces(['replica', 'gateway'], { taskIntervalMs: 600_000 }, { extraPieces: { x: { tasks: TASKS } } });
    ids = net.info('replica').canisterIds;
  });
  after(async () => {
    for (const c of opened) c.close();
    await net.stop();
  });

  test('only a result that holds what the page holds is rewarded; any other says why', async () => {
    const latin1 = Uint8Array.from([0x22, 0xe9, 0x22]);
    const cases = [
      { name: 'the records, spaced and ordered differently', task: TASKS[1], text: '[ {"likesCount":2, "content":"b"} ]', earning: '2.5' },
      { name: 'null from a failing page', task: followList, text: 'null', earning: '1.5' },
      { name: 'the plain page text', task: page, text: page.expected, contentType: 'plain/text', earning: '1' },
      { name: 'other records', task: profile, text: '[{"a":2}]', reason: /does not match what .*\/alice holds/ },
      { name: 'the plain page with a different text', task: page, text: '<html></html>', contentType: 'plain/text', reason: /does not match/ },
      { name: 'an empty text', task: post, text: '', reason: /the result is empty/ },
      { name: 'not JSON for a collecting kind', task: post, text: '<html>', reason: /not JSON/ },
      { name: 'stored as the bare array, not a string literal', task: post, raw: new TextEncoder().encode('[]'), reason: /holds a JSON object, not a string/ },
      { name: 'stored as no JSON at all', task: post, raw: new TextEncoder().encode('[]"'), reason: /not a JSON string literal/ },
      { name: 'stored as Latin-1', task: page, raw: latin1, contentType: 'plain/text', reason: /not UTF-8/ },
      { name: 'a collecting result as plain/text', task: post, text: records(post), contentType: 'plain/text', reason: /content_type "plain\/text", a TWITTER_POST result is "application\/json"/ },
      { name: 'a plain page as application/json', task: page, text: page.expected, reason: /content_type "application\/json"/ },
      { name: 'a page the site does not have', task: { type: 'TWITTER_POST', url: 'http://127.0.0.1:4946/nobody/lists/9' }, text: '[]', reason: /no known content/ },
      { name: 'announced on the NODE connection', task: post, text: records(post), on: 'node', reason: /RPC connection only/ },
      { name: 'node_client_id null', task: post, text: records(post), nodeClientId: () => null, reason: /node_client_id null is not a NODE connection/ },
      { name: 'node_client_id of the RPC connection', task: post, text: records(post), nodeClientId: (s) => s.rpc.clientId, reason: /is not a NODE connection/ },
    ];
    let n = 40;
    for (const c of cases) {
      const s = await session(n++, c.task);
      const fileId = await upload(s.agent, ids.storage, c.text, { contentType: c.contentType, raw: c.raw });
      const nodeClientId = c.nodeClientId ? c.nodeClientId(s) : s.node.clientId;
      (c.on === 'node' ? s.node : s.rpc).sendMakeMessage(String(fileId), 'TWITTER_SCRAPE_RESULT', nodeClientId);
      const verdict = await s.verdict();
      const history = (await actorFor(s.agent, ids.node).getUserRewardHistory(s.principal)).ok;
      if (c.earning) {
        assert.equal(verdict.rewarded, true, `${c.name}: ${verdict.reason}`);
        assert.equal((await s.node.next((m) => m.function === 'NOTIFICATION')).earning, c.earning, c.name);
        assert.equal(history.length, 1, c.name);
      } else {
        assert.equal(verdict.rewarded, false, c.name);
        assert.match(verdict.reason, c.reason, c.name);
        assert.equal(history.length, 0, c.name);
        assert.equal(s.node.messages.find((m) => m.function === 'NOTIFICATION'), undefined, c.name);
      }
    }
  });

  test('the fault switch makes the network expect something else, until cleared', async () => {
    const expectations = new Expectations({ seed: 's', baseUrl: 'http://127.0.0.1:4946' });
    assert.deepEqual(expectations.expect(post), []);
    expectations.command({ mode: 'expect', url: post.url, result: ['other'] });
    assert.deepEqual(expectations.expect(post), ['other']);
    assert.deepEqual(expectations.expect(profile), profile.expected);
    expectations.command({ mode: 'expect', result: 'anything' });
    assert.equal(expectations.expect(profile), 'anything');
    assert.throws(() => expectations.command({ mode: 'expect' }), /"result" is required/);
    expectations.reset();
    assert.deepEqual(expectations.expect(post), []);
    assert.equal(expectations.expect({ type: 'TWITTER_POST', url: 'http://127.0.0.1:4946/nobody/lists/9' }), undefined);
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
    fileId = await upload(agent, ids.storage, '[]');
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
    assert.deepEqual(await actorFor(agent, ids.storage).getFileContent(fileId), { ok: '"[]"' });
    assert.equal((await actorFor(agent, ids.node).getUserRewardHistory(principal)).ok.length, 1);
    const res = await fetch(`http://127.0.0.1:${second.info('replica').nodeHttpPort}/getUserData`, { headers: { Authorization: principal } });
    assert.equal((await res.json()).balance, '2.5');
  } finally {
    await second.stop();
    fs.rmSync(stateDir, { recursive: true, force: true });
  }
});
