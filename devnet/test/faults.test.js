import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Ed25519KeyIdentity } from '@dfinity/identity';
import pg from 'pg';
import { startPieces } from './helpers/pieces.js';
import { actorFor, agentFor } from './helpers/ic.js';
import { freePort, isListening } from './helpers/ports.js';

const user = Ed25519KeyIdentity.generate(new Uint8Array(32).fill(41));

describe('fault switch', () => {
  let net;
  let base;
  let ids;
  let replicaPort;
  let pgPort;

  const command = async (name, body, contentType = 'application/json') => {
    const res = await fetch(`${base}/faults/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': contentType },
      body: JSON.stringify(body),
    });
    return { status: res.status, body: await res.json() };
  };

  before(async () => {
    net = await startPieces(['postgres', 'replica', 'gateway', 'faults']);
    pgPort = net.info('postgres').port;
    base = `http://127.0.0.1:${net.info('faults').port}`;
    ({ canisterIds: ids, port: replicaPort } = net.info('replica'));
  });
  after(() => net.stop());

  test('lists the faults and refuses what it does not understand', async () => {
    const list = await (await fetch(`${base}/faults`)).json();
    assert.deepEqual(list.faults.map((f) => f.name).sort(), ['gateway', 'postgres', 'replica']);
    assert.equal((await command('replica', { mode: 'clear' }, 'text/plain')).status, 415);
    assert.equal((await command('nothing', {})).status, 404);
    const bad = await command('replica', { mode: 'explode' });
    assert.equal(bad.status, 400);
    assert.match(bad.body.error, /"mode" must be one of/);
    assert.equal((await command('replica', { mode: 'status', status: 200 })).status, 400);
    const status = await (await fetch(`${base}/status`)).json();
    assert.equal(status.pieces.replica.replica, `http://127.0.0.1:${replicaPort}`);
  });

  test('replica faults: HTTP errors, rejections, unanswered calls, stale certificates', async () => {
    const patient = actorFor(await agentFor(replicaPort, user), ids.node);
    const impatient = actorFor(await agentFor(replicaPort, user, { retryTimes: 0 }), ids.node);

    await command('replica', { mode: 'status', status: 429, count: 2, method: 'whoami' });
    assert.ok(await patient.whoami(), 'the agent retries through two 429 answers');
    await command('replica', { mode: 'status', status: 503, method: 'whoami' });
    await assert.rejects(impatient.whoami(), /503/);

    await command('replica', { mode: 'reject', code: 4, message: 'subnet overloaded', method: 'whoami' });
    await assert.rejects(patient.whoami(), /subnet overloaded/);
    await command('replica', { mode: 'reject', certified: false, code: 1, message: 'not inducted', method: 'whoami' });
    await assert.rejects(patient.whoami(), (e) => /not inducted/.test(e.message) && /UncertifiedReject|Reject code: 1/.test(`${e.code?.constructor?.name} ${e.message}`));

    await command('replica', { mode: 'timeout', processingMs: 300, method: 'whoami' });
    const t0 = Date.now();
    assert.equal((await patient.whoami()).toText(), user.getPrincipal().toText());
    assert.ok(Date.now() - t0 >= 250, 'the answer came through polling after the delay');

    const stale = await command('replica', { mode: 'stale', ageMs: 20 * 60_000 });
    assert.equal(stale.body.staleMs, 20 * 60_000);
    await assert.rejects(impatient.whoami(), /Certificate is signed more than 5 minutes in the past/);
    assert.equal((await fetch(`${base}/faults`, { method: 'DELETE' })).status, 200);
    assert.ok(await impatient.whoami(), 'DELETE /faults restores normal answers');
  });

  test('the log database: client role inserts, rows are readable, the database can go away', async () => {
    const { NORVANE_POSTGRES_USER: user, NORVANE_POSTGRES_PASSWORD: password } = net.info('postgres').secrets;
    assert.match(user, /^[a-z0-9]{8}$/);
    assert.match(password, /^[A-Za-z0-9]{16}$/);
    const connect = async () => {
      const c = new pg.Client({ host: '127.0.0.1', port: pgPort, user, password, database: 'norvane_logs', connectionTimeoutMillis: 3000 });
      await c.connect();
      return c;
    };
    const insert = 'INSERT INTO logs (principal_id, log_level, message, stacktrace) VALUES ($1, $2, $3, $4)';
    let c = await connect();
    await c.query(insert, [null, 'error', 'first', null]);
    await c.query(insert, ['abc-principal', 'error', "it's \"quoted\"", 'at main()']);
    await assert.rejects(c.query('SELECT * FROM logs'), /permission denied/);
    await assert.rejects(c.query('DELETE FROM logs'), /permission denied/);
    await c.end();

    const { rows } = await (await fetch(`${base}/logs`)).json();
    assert.equal(rows.length, 2);
    assert.deepEqual(
      rows.map(({ principal_id, log_level, message, stacktrace }) => ({ principal_id, log_level, message, stacktrace })),
      [
        { principal_id: null, log_level: 'error', message: 'first', stacktrace: null },
        { principal_id: 'abc-principal', log_level: 'error', message: "it's \"quoted\"", stacktrace: 'at main()' },
      ],
    );
    assert.ok(!Number.isNaN(Date.parse(rows[0].created_at)));

    assert.deepEqual((await command('postgres', { action: 'stop' })).body, { running: false, failingInserts: null });
    await assert.rejects(connect());
    assert.deepEqual((await command('postgres', { action: 'start' })).body, { running: true, failingInserts: 0 });
    c = await connect();
    await c.query(insert, [null, 'error', 'after restart', null]);

    // The next INSERT fails, in a transaction too, and only that one; DELETE /faults clears a pending one.
    assert.deepEqual((await command('postgres', { action: 'fail_insert' })).body, { running: true, failingInserts: 1 });
    await c.query('BEGIN');
    await assert.rejects(c.query(insert, [null, 'error', 'refused', null]), /refused by the devnet fault switch/);
    await c.query('ROLLBACK');
    await c.query(insert, [null, 'error', 'accepted again', null]);
    await command('postgres', { action: 'fail_insert', count: 2 });
    assert.equal((await fetch(`${base}/faults`, { method: 'DELETE' })).status, 200);
    assert.equal((await command('postgres', { action: 'status' })).body.failingInserts, 0);
    await c.query(insert, [null, 'error', 'after reset', null]);
    assert.equal((await command('postgres', { action: 'fail_insert', count: -1 })).status, 400);
    await c.end();
    assert.deepEqual(
      (await (await fetch(`${base}/logs?limit=10`)).json()).rows.map((r) => r.message).slice(2),
      ['after restart', 'accepted again', 'after reset'],
    );
    assert.equal((await fetch(`${base}/logs?limit=0`)).status, 400);
  });
});

test('the replica keeps serving while the node canister HTTP interface answers', async () => {
  const net = await startPieces(['replica']);
  try {
    const { nodeHttpPort, port, canisterIds } = net.info('replica');
    const agent = await agentFor(port, user);
    await actorFor(agent, canisterIds.node).whoami();
    const res = await fetch(`http://127.0.0.1:${nodeHttpPort}/getUserData`, { headers: { Authorization: user.getPrincipal().toText() } });
    assert.equal(res.status, 200, 'a principal is known once it called the node canister');
    assert.equal((await res.json()).balance, '0');
  } finally {
    await net.stop();
  }
});

test('a state folder the postgres user cannot reach keeps its cluster outside, and reset removes it', { skip: process.getuid?.() !== 0 && 'only as root' }, async () => {
  const fsMod = await import('node:fs');
  const os = await import('node:os');
  const path = await import('node:path');
  const { spawnSync } = await import('node:child_process');
  const privateDir = fsMod.mkdtempSync(path.join(os.tmpdir(), 'devnet-private-'));
  fsMod.chmodSync(privateDir, 0o700);
  const stateDir = path.join(privateDir, 'state');
  fsMod.mkdirSync(stateDir);
  const net = await startPieces(['postgres'], {}, { stateDir });
  let outside;
  try {
    outside = fsMod.readFileSync(path.join(stateDir, 'postgres-location'), 'utf8').trim();
    assert.match(outside, /^\/var\/tmp\/norvane-devnet-postgres\/[0-9a-f]{16}$/);
    assert.ok(fsMod.existsSync(path.join(outside, 'data', 'PG_VERSION')));
    assert.deepEqual(await net.info('postgres').cluster.rows(), []);
  } finally {
    await net.stop();
  }
  fsMod.writeFileSync(path.join(stateDir, '.devnet-state'), 'state folder of the norvane devnet\n');
  const bin = new URL('../bin/devnet.js', import.meta.url).pathname;
  const reset = spawnSync(process.execPath, [bin, 'reset'], { env: { ...process.env, DEVNET_STATE_DIR: stateDir }, encoding: 'utf8' });
  assert.equal(reset.status, 0, reset.stderr);
  assert.equal(fsMod.existsSync(outside), false);
  fsMod.rmSync(privateDir, { recursive: true, force: true });
});

test('with port 0 the log database takes a free port, and another when someone binds it first', async () => {
  const fsMod = await import('node:fs');
  const os = await import('node:os');
  const path = await import('node:path');
  const nodeNet = await import('node:net');
  const { PostgresCluster } = await import('../src/postgres/cluster.js');
  const stateDir = fsMod.mkdtempSync(path.join(os.tmpdir(), 'devnet-pg-port-'));
  const squatter = nodeNet.createServer();
  await new Promise((r) => squatter.listen(0, '127.0.0.1', r));
  const taken = squatter.address().port;
  const offered = [taken];
  const messages = [];
  const cluster = new PostgresCluster({
    stateDir,
    port: 0,
    log: (m) => messages.push(m),
    pickPort: async (host) => offered.shift() ?? freePort(host),
  });
  try {
    await cluster.start();
    assert.notEqual(cluster.port, taken);
    assert.ok(await isListening(cluster.port));
    assert.ok(messages.some((m) => m.includes(`port ${taken} was taken`)), messages.join('\n'));
    const bound = cluster.port;
    await cluster.stopServer();
    await cluster.startServer();
    assert.equal(cluster.port, bound, 'a restart keeps the port clients were given');
  } finally {
    await cluster.stopServer();
    squatter.close();
    cluster.removeExternalFolder();
    fsMod.rmSync(stateDir, { recursive: true, force: true });
  }
});
