// The speed-test service as the client uses it: the server list, the ping of
// a server's root and the twelve downloads built from a server's "url".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import net from 'node:net';
import { start } from '../src/pieces/speedtest/index.js';
import { IMAGE_SIZES } from '../src/pieces/speedtest/test_files.js';

const ENV = { DEVNET_SPEEDTEST_PORT: '0', DEVNET_SPEEDTEST_SERVER1_PORT: '0', DEVNET_SPEEDTEST_SERVER2_PORT: '0' };
let piece;
const faults = new Map();

before(async () => {
  piece = await start({ host: '127.0.0.1', stateDir: '/nonexistent', log: () => {}, registerFault: (n, h, o) => faults.set(n, { handler: h, ...o }) }, ENV);
});
after(() => piece?.stop());

/** The client's test-file addresses for a server: four sizes, three attempts each. */
function testFileUrls(server) {
  const urls = [];
  for (const size of [350, 750, 1500, 3000]) for (let attempt = 0; attempt < 3; attempt++) urls.push(server.url.replace('upload.php', `random${size}x${size}.jpg?r=${attempt}`));
  return urls;
}

function pingUrl(host) {
  return host.startsWith('http://') || host.startsWith('https://') ? host : `https://${host}`;
}

test('the server list has the shape and types the client reads', async () => {
  const res = await fetch(piece.info.url);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^application\/json/);
  const list = await res.json();
  assert.ok(Array.isArray(list));
  assert.equal(list.length, 2);
  for (const server of list) {
    for (const key of ['id', 'name', 'country', 'sponsor', 'host', 'url', 'lat', 'lon']) assert.equal(typeof server[key], 'string', key);
    assert.equal(typeof server.distance, 'number');
    assert.ok(Number.isInteger(Number(server.id)));
    assert.ok(Number.isFinite(parseFloat(server.lat)) && Number.isFinite(parseFloat(server.lon)));
    assert.match(server.url, /\/upload\.php$/);
    assert.match(server.host, /^http:\/\/127\.0\.0\.1:\d+$/, 'pinged over plain HTTP');
  }
  assert.equal((await (await fetch(piece.info.url.replace('limit=10', 'limit=1'))).json()).length, 1);
  assert.equal((await fetch(piece.info.url.replace('/api/js/servers', '/api/js/other'))).status, 404);
});

test('every server answers the ping and serves the twelve test files at their sizes', async () => {
  const expected = { 350: 245388, 750: 1118012, 1500: 4468241, 3000: 17816816 };
  for (const server of piece.info.servers) {
    const ping = await fetch(pingUrl(server.host));
    assert.equal(ping.status, 200);
    await ping.arrayBuffer();
    const digests = new Map();
    const urls = testFileUrls(server);
    assert.equal(urls.length, 12);
    for (const url of urls) {
      const res = await fetch(url);
      assert.equal(res.status, 200, url);
      const body = Buffer.from(await res.arrayBuffer());
      const size = Number(/random(\d+)x/.exec(url)[1]);
      assert.equal(body.length, expected[size], url);
      assert.equal(Number(res.headers.get('content-length')), body.length);
      assert.deepEqual([...body.subarray(0, 2)], [0xff, 0xd8], 'starts like a JPEG');
      assert.deepEqual([...body.subarray(-2)], [0xff, 0xd9], 'ends like a JPEG');
      const digest = createHash('sha256').update(body).digest('hex');
      if (digests.has(size)) assert.equal(digest, digests.get(size), 'the same bytes on every attempt');
      digests.set(size, digest);
    }
    assert.equal(new Set(digests.values()).size, 4);
  }
  assert.equal(IMAGE_SIZES[3000], 17816816);
  assert.equal((await fetch(piece.info.servers[0].url.replace('upload.php', 'random123x123.jpg'))).status, 404);
});

test('faults make the list, the pings or one server\'s downloads fail', async () => {
  const fault = faults.get('speedtest');
  assert.throws(() => fault.handler({ mode: 'download', server: 3 }), (e) => e.status === 400);
  const [first, second] = piece.info.servers;
  const file = (server) => server.url.replace('upload.php', 'random350x350.jpg?r=0');

  fault.handler({ mode: 'download', server: 1, failure: 'reset' });
  await assert.rejects(fetch(file(first)).then((r) => r.arrayBuffer()));
  assert.equal((await fetch(file(second))).status, 200, 'the next server still works');

  fault.handler({ mode: 'list', failure: 503 });
  fault.handler({ mode: 'ping', server: 'all', failure: 500 });
  assert.equal((await fetch(piece.info.url)).status, 503);
  assert.equal((await fetch(second.host)).status, 500);

  await fault.reset();
  assert.equal((await fetch(piece.info.url)).status, 200);
  assert.equal((await fetch(file(first))).status, 200);
});

test('stop releases all three ports', async () => {
  const other = await start({ host: '127.0.0.1', stateDir: '/nonexistent', log: () => {} }, ENV);
  const ports = [other.info.port, ...other.info.serverPorts];
  await (await fetch(other.info.url)).json();
  await other.stop();
  for (const port of ports) {
    await assert.rejects(new Promise((resolve, reject) => net.connect(port, '127.0.0.1').on('connect', resolve).on('error', reject)), /ECONNREFUSED/);
  }
});
