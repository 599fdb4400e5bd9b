// The chain's JSON-RPC endpoint as clients reach it: a loopback forwarder in
// front of anvil that the fault switch can make fail as a real node does. An
// RPC that is down drops connections unanswered; a transaction can revert in
// the node's estimate, or be refused with "nonce too low" or as underpriced;
// a held transaction reaches the chain but its answer is kept back (the
// client sees a send still in flight) until the rule is cleared.
import http from 'node:http';
import { Transaction } from 'ethers';
import { readBody } from '../../lib/read_body.js';

const MAX_BODY_BYTES = 4 * 1024 * 1024;
const UPSTREAM_TIMEOUT_MS = 30_000;

// Each fault: which methods it answers, and the JSON-RPC error it answers with.
const TRANSACTION_FAULTS = {
  revert: {
    methods: ['eth_estimateGas', 'eth_sendRawTransaction'],
    // Error(string) "reverted by the devnet fault switch", as a node reports a revert reason.
    error: {
      code: 3,
      message: 'execution reverted: reverted by the devnet fault switch',
      data:
        '0x08c379a0' +
        '0000000000000000000000000000000000000000000000000000000000000020' +
        '0000000000000000000000000000000000000000000000000000000000000023' +
        Buffer.from('reverted by the devnet fault switch').toString('hex').padEnd(128, '0'),
    },
  },
  nonce_too_low: { methods: ['eth_sendRawTransaction'], error: { code: -32003, message: 'nonce too low' } },
  underpriced: { methods: ['eth_sendRawTransaction'], error: { code: -32000, message: 'transaction underpriced' } },
};
export const CHAIN_FAULTS = ['down', 'hold', ...Object.keys(TRANSACTION_FAULTS)];

function badRequest(message) {
  return Object.assign(new Error(message), { status: 400 });
}

export class ChainFaults {
  constructor() {
    this.reset();
  }

  reset() {
    // Answers kept back by a hold go out when the rule goes.
    for (const release of this.heldAnswers ?? []) release();
    this.heldAnswers = [];
    this.rules = [];
  }

  /** `{"action":"down"|"revert"|"nonce_too_low"|"underpriced","count"?}` | `{"action":"clear"}` | `{"action":"list"}`. */
  command(body = {}) {
    if (body.action === 'clear') this.reset();
    else if (CHAIN_FAULTS.includes(body.action)) {
      const count = body.count === undefined ? 1 : body.count;
      if (count !== null && (!Number.isInteger(count) || count < 1)) throw badRequest('"count" must be a positive integer or null (until cleared)');
      const rule = { action: body.action, remaining: count };
      if (body.action === 'hold') {
        if (body.to !== undefined && (typeof body.to !== 'string' || !/^0x[0-9a-fA-F]{40}$/.test(body.to))) {
          throw badRequest('"to" must be an address (0x and 40 hex digits)');
        }
        if (body.to !== undefined) rule.to = body.to.toLowerCase();
        rule.held = 0;
      }
      this.rules.push(rule);
    } else if (body.action !== 'list') {
      throw badRequest(`"action" must be one of ${CHAIN_FAULTS.join(', ')}, clear, list`);
    }
    return { rules: this.rules.map((r) => ({ ...r })), held: this.heldAnswers.length };
  }

  /** The hold rule for a raw transaction sent to `to` (lower case), if any; counts it as held. */
  takeHold(to) {
    const rule = this.rules.find((r) => r.action === 'hold' && (r.to === undefined || r.to === to) && (r.remaining === null || r.remaining > 0));
    if (!rule) return null;
    if (rule.remaining !== null) rule.remaining -= 1;
    rule.held += 1;
    return rule;
  }

  /** Takes the first rule that applies to a request (`method` undefined: any request). */
  take(applies) {
    const idx = this.rules.findIndex(applies);
    if (idx < 0) return null;
    const rule = this.rules[idx];
    if (rule.remaining !== null && --rule.remaining <= 0) this.rules.splice(idx, 1);
    return rule;
  }

  takeDown() {
    return this.take((r) => r.action === 'down');
  }

  takeFor(method) {
    return this.take((r) => TRANSACTION_FAULTS[r.action]?.methods.includes(method));
  }
}

export class ChainRpcProxy {
  constructor({ upstream, faults = new ChainFaults(), log = () => {} }) {
    Object.assign(this, { upstream, faults, log });
    this.server = http.createServer((req, res) => {
      this.handle(req, res).catch((e) => {
        if (!res.headersSent) {
          res.writeHead(e.status ?? 502, { 'content-type': 'text/plain' });
          res.end(e.message);
        }
      });
    });
  }

  listen(port, host) {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, host, () => {
        this.server.off('error', reject);
        resolve(this.server.address().port);
      });
    });
  }

  close() {
    return new Promise((resolve) => {
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }

  async handle(req, res) {
    if (this.faults.takeDown()) {
      this.log('chain RPC down (fault switch): connection dropped');
      req.socket.destroy();
      return;
    }
    const body = await readBody(req, MAX_BODY_BYTES, () => badRequest('request too large'));
    let request;
    try {
      request = JSON.parse(body.toString('utf8'));
    } catch {
      request = null;
    }
    // A single request a fault applies to is answered here; everything else goes to anvil.
    const rule = request && !Array.isArray(request) ? this.faults.takeFor(request.method) : null;
    if (rule) {
      const { error } = TRANSACTION_FAULTS[rule.action];
      this.log(`${request.method} answered "${error.message}" (fault switch)`);
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ jsonrpc: '2.0', id: request.id ?? null, error }));
      return;
    }
    if (request && !Array.isArray(request) && request.method === 'eth_sendRawTransaction') {
      let to;
      try {
        to = Transaction.from(request.params?.[0]).to?.toLowerCase();
      } catch {
        to = undefined;
      }
      if (to !== undefined && this.faults.takeHold(to)) {
        const answer = await this.forward(req, body);
        this.log(`eth_sendRawTransaction to ${to} reached the chain; its answer is held (fault switch)`);
        await new Promise((resolve) => {
          this.faults.heldAnswers.push(resolve);
          req.socket.once('close', resolve);
        });
        if (!res.destroyed) {
          res.writeHead(answer.status, { 'content-type': answer.contentType });
          res.end(answer.payload);
        }
        return;
      }
    }
    const answer = await this.forward(req, body);
    res.writeHead(answer.status, { 'content-type': answer.contentType });
    res.end(answer.payload);
  }

  async forward(req, body) {
    const answer = await fetch(this.upstream, {
      method: 'POST',
      headers: { 'content-type': req.headers['content-type'] ?? 'application/json' },
      body,
      signal: AbortSignal.timeout(UPSTREAM_TIMEOUT_MS),
    });
    const payload = Buffer.from(await answer.arrayBuffer());
    return { status: answer.status, contentType: answer.headers.get('content-type') ?? 'application/json', payload };
  }
}
