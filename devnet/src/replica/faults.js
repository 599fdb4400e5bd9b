// Faults the replica can be told to show: HTTP errors (429, 503, ...),
// certified rejections, calls that stay unanswered (202 and "processing"),
// certificates whose time is stale, and forged certificates about calls.

const ENDPOINTS = new Set(['call', 'read_state', 'status', 'any']);
const MODES = new Set(['status', 'reject', 'timeout', 'forge']);
// How a certificate about a call is forged: signed by a key that is not the
// network's, answering another request, through a delegation whose ranges miss
// the canister, ten minutes old, or with a reply of another Candid type.
export const FORGERIES = ['bad_signature', 'other_request', 'outside_ranges', 'stale_time', 'wrong_type'];

function describeError(message) {
  const e = new Error(message);
  e.status = 400;
  return e;
}

export class ReplicaFaults {
  constructor() {
    this.reset();
  }

  reset() {
    this.rules = [];
    this.staleMs = 0;
    this.nextId = 1;
  }

  /** Applies a JSON command of the fault switch; returns the current state. */
  command(body) {
    const { mode } = body ?? {};
    if (mode === 'clear') {
      this.reset();
    } else if (mode === 'stale') {
      const ageMs = body.ageMs ?? 10 * 60 * 1000;
      if (!Number.isInteger(ageMs) || ageMs < 0) throw describeError('"ageMs" must be a non-negative integer');
      this.staleMs = body.enabled === false ? 0 : ageMs;
    } else if (MODES.has(mode)) {
      this.rules.push(this.parseRule(body));
    } else if (mode !== 'list') {
      throw describeError('"mode" must be one of status, reject, timeout, forge, stale, clear, list');
    }
    return this.state();
  }

  parseRule(body) {
    const endpoint = body.endpoint ?? (body.mode === 'status' ? 'any' : 'call');
    if (!ENDPOINTS.has(endpoint)) throw describeError('"endpoint" must be call, read_state, status or any');
    if (body.mode !== 'status' && endpoint !== 'call') throw describeError(`mode ${body.mode} applies to calls only`);
    // null (until cleared) is a value here, not a missing count.
    const count = body.count === undefined ? 1 : body.count;
    if (count !== null && (!Number.isInteger(count) || count <= 0)) {
      throw describeError('"count" must be a positive integer or null (until cleared)');
    }
    const rule = { id: this.nextId++, mode: body.mode, endpoint, count };
    if (body.method !== undefined) rule.method = String(body.method);
    if (body.canister !== undefined) rule.canister = String(body.canister);
    if (body.mode === 'status') {
      const status = body.status ?? 503;
      if (!Number.isInteger(status) || status < 400 || status > 599) {
        throw describeError('"status" must be an HTTP error status (400-599)');
      }
      rule.status = status;
      rule.message = String(body.message ?? (status === 429 ? 'Too many requests' : 'Service unavailable'));
    } else if (body.mode === 'reject') {
      const code = body.code ?? 5;
      if (!Number.isInteger(code) || code < 1 || code > 6) throw describeError('"code" must be a reject code 1-6');
      rule.code = code;
      rule.message = String(body.message ?? 'Call rejected by the fault switch');
      rule.errorCode = String(body.errorCode ?? 'IC0503');
      // Uncertified: the boundary answers the rejection itself, before the call is inducted.
      rule.certified = body.certified !== false;
    } else if (body.mode === 'forge') {
      if (!FORGERIES.includes(body.forgery)) throw describeError(`"forgery" must be one of ${FORGERIES.join(', ')}`);
      rule.forgery = body.forgery;
    } else {
      // An explicit null means never answered; only a missing value means at once.
      const processingMs = body.processingMs === undefined ? 0 : body.processingMs;
      if (processingMs !== null && (!Number.isInteger(processingMs) || processingMs < 0)) {
        throw describeError('"processingMs" must be a non-negative integer or null (never answered)');
      }
      rule.processingMs = processingMs;
    }
    return rule;
  }

  state() {
    return { rules: this.rules.map((r) => ({ ...r })), staleMs: this.staleMs };
  }

  /** Takes the first rule matching a request, counting it down. */
  take(modes, { endpoint, method, canister, certified }) {
    const idx = this.rules.findIndex(
      (r) =>
        modes.includes(r.mode) &&
        (certified === undefined || r.certified === certified) &&
        (r.endpoint === 'any' || r.endpoint === endpoint) &&
        (r.method === undefined || r.method === method) &&
        (r.canister === undefined || r.canister === canister),
    );
    if (idx < 0) return undefined;
    const rule = this.rules[idx];
    if (rule.count !== null) {
      rule.count -= 1;
      if (rule.count === 0) this.rules.splice(idx, 1);
    }
    return rule;
  }
}
