// The fault switch: a small JSON API on loopback for tests.
//   GET    /faults           the registered faults
//   POST   /faults/<name>    a command for one fault (JSON body; see each fault's description)
//   DELETE /faults           every fault back to normal
//   GET    /logs?limit=N     rows of the log database's `logs` table
//   GET    /status           where each piece listens
import http from 'node:http';

const MAX_BODY = 1024 * 1024;

function isLoopback(address) {
  return address === '127.0.0.1' || address === '::1' || address?.startsWith('::ffff:127.') || address?.startsWith('127.');
}

function reply(res, status, value) {
  const body = Buffer.from(`${JSON.stringify(value, (_k, v) => (typeof v === 'bigint' ? v.toString() : v))}\n`);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': body.length });
  res.end(body);
}

function readJson(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(Object.assign(new Error('body too large'), { status: 413 }));
        req.destroy();
      } else chunks.push(c);
    });
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8').trim();
      if (!text) return resolve({});
      try {
        resolve(JSON.parse(text));
      } catch (e) {
        reject(Object.assign(new Error(`body is not JSON: ${e.message}`), { status: 400 }));
      }
    });
    req.on('error', reject);
  });
}

export function createFaultServer({ registry, readLogs, status, log = () => {} }) {
  return http.createServer(async (req, res) => {
    try {
      if (!isLoopback(req.socket.remoteAddress)) return reply(res, 403, { error: 'loopback only' });
      const url = new URL(req.url, 'http://faults');
      const parts = url.pathname.split('/').filter(Boolean);
      if (req.method === 'GET' && url.pathname === '/faults') return reply(res, 200, { faults: registry.list() });
      if (req.method === 'DELETE' && url.pathname === '/faults') {
        await registry.resetAll();
        return reply(res, 200, { reset: true });
      }
      if (req.method === 'POST' && parts.length === 2 && parts[0] === 'faults') {
        // A JSON content type keeps plain cross-site form posts from a browser out.
        if (!/^application\/json\b/i.test(req.headers['content-type'] ?? '')) {
          return reply(res, 415, { error: 'send the command as application/json' });
        }
        const fault = registry.get(parts[1]);
        if (!fault) return reply(res, 404, { error: `no fault named "${parts[1]}"` });
        const body = await readJson(req);
        if (body === null || typeof body !== 'object' || Array.isArray(body)) {
          return reply(res, 400, { error: 'the command must be a JSON object' });
        }
        log(`fault ${parts[1]}: ${JSON.stringify(body).slice(0, 200)}`);
        return reply(res, 200, (await fault.handler(body)) ?? { ok: true });
      }
      if (req.method === 'GET' && url.pathname === '/logs') {
        if (!readLogs) return reply(res, 404, { error: 'the log database is not running in this devnet' });
        const limit = Number(url.searchParams.get('limit') ?? 1000);
        if (!Number.isInteger(limit) || limit <= 0 || limit > 100_000) {
          return reply(res, 400, { error: 'limit must be an integer from 1 to 100000' });
        }
        return reply(res, 200, { rows: await readLogs(limit) });
      }
      if (req.method === 'GET' && url.pathname === '/status') return reply(res, 200, status());
      return reply(res, 404, { error: 'not found' });
    } catch (e) {
      const code = Number.isInteger(e.status) ? e.status : 500;
      return reply(res, code, { error: e.message });
    }
  });
}
