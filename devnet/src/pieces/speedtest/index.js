// Piece "speedtest": the speed-test service's server list and two local test
// servers with the download images and a root that answers the ping.
import http from 'node:http';
import { testImage } from './test_files.js';

export const order = 20;

const LIST_PATH = '/api/js/servers';
const TEST_FOLDER = '/speedtest';
const IMAGE = /^\/speedtest\/random(\d{3,4})x\1\.jpg$/;
const MAX_UPLOAD_BYTES = 64 * 1024 * 1024;

function envPort(env, name, fallback) {
  const raw = env[name];
  if (raw === undefined || raw === '') return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${name} must be a port number, got "${raw}"`);
  return n;
}

function listen(server, port, host) {
  // Idle connections outlive the clients' own keep-alive time, so a reused connection is not closed under them.
  server.keepAliveTimeout = 65_000;
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

function close(server) {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, { 'content-type': type, 'cache-control': 'no-store', ...headers });
  res.end(body);
}

/** Failures the fault switch sets: the list, the pings or the downloads of a server. */
export class SpeedTestFaults {
  constructor() {
    this.reset();
  }

  reset() {
    this.rules = [];
  }

  command(body) {
    const bad = (message) => Object.assign(new Error(message), { status: 400 });
    if (!body || typeof body !== 'object') throw bad('expected a JSON object');
    if (body.mode === 'clear') {
      this.reset();
      return { active: [] };
    }
    if (!['list', 'ping', 'download'].includes(body.mode)) throw bad('"mode" must be "list", "ping", "download" or "clear"');
    const server = body.server ?? 'all';
    if (body.mode !== 'list' && ![1, 2, 'all'].includes(server)) throw bad('"server" must be 1, 2 or "all"');
    const failure = body.failure ?? 500;
    if (failure !== 'reset' && !(Number.isInteger(failure) && failure >= 400 && failure <= 599)) {
      throw bad('"failure" must be an HTTP error status or "reset" (connection dropped mid-answer)');
    }
    this.rules = this.rules.filter((r) => !(r.mode === body.mode && r.server === server));
    this.rules.push({ mode: body.mode, server, failure });
    return { active: this.rules };
  }

  /** The failure for a request of `mode` on test server `index` (1 or 2; 0 for the list), if any. */
  failure(mode, index) {
    return this.rules.find((r) => r.mode === mode && (mode === 'list' || r.server === 'all' || r.server === index))?.failure ?? null;
  }
}

function fail(res, failure) {
  if (failure === 'reset') {
    res.writeHead(200, { 'content-type': 'image/jpeg', 'content-length': '1000000' });
    res.write(Buffer.alloc(1000));
    setImmediate(() => res.destroy());
  } else {
    send(res, failure, 'text/plain', 'error');
  }
}

const PING_LATENCY_MS = 3;

function testServer(index, faults) {
  return http.createServer((req, res) => {
    const pathname = req.url.split('?')[0];
    if (pathname === '/' && (req.method === 'GET' || req.method === 'HEAD')) {
      const failure = faults.failure('ping', index);
      if (failure) return fail(res, failure);
      // Answered after a few milliseconds, as across a network: on loopback an immediate answer
      // measures as a ping of 0 ms, which the client counts as no measurement.
      setTimeout(() => send(res, 200, 'text/plain; charset=utf-8', req.method === 'HEAD' ? undefined : 'OK\n'), PING_LATENCY_MS);
      return undefined;
    }
    if (pathname === `${TEST_FOLDER}/latency.txt`) return send(res, 200, 'text/plain', 'test=test\n');
    if (pathname === `${TEST_FOLDER}/upload.php`) {
      if (req.method !== 'POST') return send(res, 200, 'text/plain', 'size=0');
      let size = 0;
      req.on('data', (chunk) => {
        size += chunk.length;
        if (size > MAX_UPLOAD_BYTES) req.destroy();
      });
      req.on('end', () => send(res, 200, 'text/plain', `size=${size}`));
      return;
    }
    const match = IMAGE.exec(pathname);
    const image = match && testImage(Number(match[1]));
    if (!image || (req.method !== 'GET' && req.method !== 'HEAD')) return send(res, 404, 'text/plain', 'not found');
    const failure = faults.failure('download', index);
    if (failure) return fail(res, failure);
    res.writeHead(200, { 'content-type': 'image/jpeg', 'content-length': String(image.length), 'cache-control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : image);
  });
}

/** Records in the form of the public service's list (texts for id and coordinates, a number for distance). */
export function serverRecords(host, ports) {
  const places = [
    ['Loopback North', '52.5200', '13.4050'],
    ['Loopback South', '48.1374', '11.5755'],
  ];
  return ports.map((port, i) => ({
    url: `http://${host}:${port}${TEST_FOLDER}/upload.php`,
    lat: places[i % places.length][1],
    lon: places[i % places.length][2],
    distance: i + 1,
    name: places[i % places.length][0],
    country: 'Devnet',
    cc: 'DV',
    sponsor: `Norvane Devnet ${String.fromCharCode(65 + i)}`,
    id: String(90000 + port),
    preferred: 0,
    https_functional: 1,
    // With its scheme, so the client pings over plain HTTP.
    host: `http://${host}:${port}`,
    force_ping_select: 1,
  }));
}

function listServer(getRecords, faults) {
  return http.createServer((req, res) => {
    const [pathname, query = ''] = req.url.split(/\?(.*)/s);
    if (pathname !== LIST_PATH) return send(res, 404, 'application/json', JSON.stringify({ error: 'not found' }));
    if (req.method !== 'GET') return send(res, 405, 'application/json', JSON.stringify({ error: 'method not allowed' }));
    const failure = faults.failure('list', 0);
    if (failure) return fail(res, failure);
    const limit = Number(new URLSearchParams(query).get('limit') ?? '10');
    const records = getRecords().slice(0, Number.isInteger(limit) && limit > 0 ? limit : 10);
    send(res, 200, 'application/json; charset=utf-8', JSON.stringify(records));
  });
}

export async function start(ctx, env = process.env) {
  const ports = ctx.config?.ports ?? {};
  const listPort = ports.speedtest ?? envPort(env, 'DEVNET_SPEEDTEST_PORT', 4947);
  const serverPorts = ports.speedtestServers ?? [
    envPort(env, 'DEVNET_SPEEDTEST_SERVER1_PORT', 4948),
    envPort(env, 'DEVNET_SPEEDTEST_SERVER2_PORT', 4949),
  ];
  const faults = new SpeedTestFaults();
  const started = [];
  const stop = async () => {
    for (const server of started.splice(0).reverse()) await close(server);
  };
  let records = [];
  try {
    const actualServerPorts = [];
    for (const [i, port] of serverPorts.entries()) {
      const server = testServer(i + 1, faults);
      actualServerPorts.push(await listen(server, port, ctx.host));
      started.push(server);
    }
    records = serverRecords(ctx.host, actualServerPorts);
    const list = listServer(() => records, faults);
    const actualListPort = await listen(list, listPort, ctx.host);
    started.push(list);
    ctx.registerFault?.('speedtest', (body) => faults.command(body), {
      description:
        'speed test failures: {"mode":"list"|"ping"|"download","server":1|2|"all","failure":500|"reset"} (until cleared) | {"mode":"clear"}',
      reset: () => faults.reset(),
    });
    const listUrl = `http://${ctx.host}:${actualListPort}${LIST_PATH}?engine=js&limit=10&https_functional=true`;
    return {
      info: {
        listen: {
          'speed-test list': `http://${ctx.host}:${actualListPort}`,
          ...Object.fromEntries(actualServerPorts.map((p, i) => [`speed-test server ${i + 1}`, `http://${ctx.host}:${p}`])),
        },
        url: listUrl,
        port: actualListPort,
        serverPorts: actualServerPorts,
        servers: records,
        faults,
        secrets: {},
      },
      stop: async () => {
        ctx.faultRegistry?.unregister?.('speedtest');
        await stop();
      },
    };
  } catch (e) {
    await stop();
    throw e;
  }
}
