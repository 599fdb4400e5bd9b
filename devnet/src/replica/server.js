// The replica emulator's HTTP interface: status, synchronous (v3) and
// asynchronous (v2) calls, and read_state, with certified answers.
import http from 'node:http';
import { IDL } from '@dfinity/candid';
import { Principal } from '@dfinity/principal';
import { bytesToHex } from '@noble/hashes/utils';
import { decode, encode } from '../lib/cbor.js';
import { IngressHistory } from './ingress.js';
import { RequestError, targetsAllow, validateEnvelope } from './request_auth.js';
import { randomBytes } from '@noble/hashes/utils';
import { nowNanos } from './certifier.js';
import { CanisterReject } from '../canisters/canisters.js';
import { methods as interfaceMethods } from '../canisters/interface.js';
import { readBody } from '../lib/read_body.js';

const MAX_BODY_BYTES = 4 * 1024 * 1024;
const ROUTE = /^\/api\/(v2|v3)\/canister\/([^/]+)\/(call|read_state|query)$/;

function send(res, status, body, contentType = 'application/cbor') {
  if (res.headersSent) return;
  const payload = typeof body === 'string' ? Buffer.from(body, 'utf8') : Buffer.from(body ?? []);
  res.writeHead(status, {
    'Content-Type': typeof body === 'string' ? 'text/plain; charset=utf-8' : contentType,
    'Content-Length': payload.length,
  });
  res.end(payload);
}

export class Replica {
  /**
   * @param {object} o
   * @param {import('./certifier.js').Certifier} o.certifier
   * @param {ReturnType<import('../canisters/canisters.js').createCanisters>} o.canisters
   * @param {import('./faults.js').ReplicaFaults} o.faults
   * @param {(…args) => void} o.log
   */
  constructor({ certifier, canisters, faults, log = () => {}, clock = nowNanos }) {
    this.certifier = certifier;
    this.canisters = canisters;
    this.faults = faults;
    this.log = log;
    this.clock = clock;
    this.history = new IngressHistory();
    this.timers = new Set();
    this.server = http.createServer((req, res) => {
      this.handle(req, res).catch((e) => {
        if (e instanceof RequestError) send(res, e.status, e.message);
        else {
          this.log('internal error:', e.stack || e.message);
          send(res, 500, `Internal replica error: ${e.message}`);
        }
      });
    });
    certifier.clock = () => this.clock();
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

  async close() {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    await new Promise((resolve) => {
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }

  staleAgeNs() {
    return BigInt(this.faults.staleMs) * 1_000_000n;
  }

  /** The state the certificates are cut from: every request of the ingress history, the subnet, the canisters. */
  stateEntries(overrides = new Map()) {
    const statuses = [...this.history.records].map(([hex, record]) => {
      const id = Uint8Array.from(Buffer.from(hex, 'hex'));
      return IngressHistory.statusEntries(id, overrides.get(hex) ?? record);
    });
    const canisters = this.canisters.all.map((c) => [
      c.id.toUint8Array(),
      [
        ['controllers', encode([])],
        ['module_hash', new Uint8Array(32)],
      ],
    ]);
    return [['request_status', statuses], ...this.certifier.subnetEntries(), ['canister', canisters]];
  }

  /**
   * The certificate about one request, pruned to `paths`; a forge fault for
   * the request's method and canister falsifies it.
   */
  certifyRequest(requestId, record, paths, { ageNs = this.staleAgeNs() } = {}) {
    const rule = this.faults.take(['forge'], { endpoint: 'call', method: record.method, canister: record.canister });
    const forgery = rule?.forgery;
    const hex = bytesToHex(requestId);
    const overrides = new Map();
    let certifiedPaths = paths;
    if (forgery === 'wrong_type' && record.status === 'replied') {
      overrides.set(hex, { ...record, reply: new Uint8Array(IDL.encode([IDL.Text], ['a reply of another type'])) });
    }
    if (forgery === 'other_request') {
      // The answer is certified under another request id; ours is absent.
      const other = randomBytes(32);
      overrides.set(bytesToHex(other), record);
      certifiedPaths = [...paths, ['request_status', other]];
    }
    let entries = this.stateEntries(overrides);
    if (forgery === 'other_request') {
      const [, statuses] = entries[0];
      const moved = statuses.filter(([id]) => bytesToHex(id) !== hex);
      for (const [otherHex, r] of overrides) moved.push(IngressHistory.statusEntries(Uint8Array.from(Buffer.from(otherHex, 'hex')), r));
      entries = [['request_status', moved], ...entries.slice(1)];
    }
    if (forgery) this.log(`forged certificate (${forgery}) for a call of ${record.method ?? '?'} on ${record.canister}`);
    return this.certifier.certify(entries, { ageNs, paths: certifiedPaths, forgery });
  }

  statusFault(endpoint, method, canister) {
    const rule = this.faults.take(['status'], { endpoint, method, canister });
    if (rule) throw new RequestError(rule.status, rule.message);
  }

  async handle(req, res) {
    const url = new URL(req.url, 'http://replica');
    if (url.pathname === '/api/v2/status') {
      if (req.method !== 'GET') throw new RequestError(405, 'Method not allowed');
      this.statusFault('status');
      send(
        res,
        200,
        encode({
          ic_api_version: '0.18.0',
          impl_version: 'norvane-devnet',
          root_key: this.certifier.rootKeyDer,
          replica_health_status: 'healthy',
        }),
      );
      return;
    }
    const m = ROUTE.exec(url.pathname);
    if (!m) throw new RequestError(404, `Unknown path ${url.pathname}`);
    if (req.method !== 'POST') throw new RequestError(405, 'Method not allowed');
    const [, version, cidText, endpoint] = m;
    let ecid;
    try {
      ecid = Principal.fromText(decodeURIComponent(cidText));
    } catch {
      throw new RequestError(400, `Invalid effective canister id in URL: ${cidText}`);
    }
    const body = new Uint8Array(
      await readBody(req, MAX_BODY_BYTES, () => new RequestError(413, `Request body too large: more than ${MAX_BODY_BYTES} bytes`)),
    );
    let envelope;
    try {
      envelope = decode(body);
    } catch (e) {
      throw new RequestError(400, `Could not parse body as ${endpoint} request: ${e.message}`);
    }
    if (endpoint === 'query') {
      throw new RequestError(400, 'Query calls are not served: every method of this network is an update call');
    }
    if (endpoint === 'read_state') {
      this.statusFault('read_state', undefined, ecid.toText());
      this.readState(res, envelope, ecid);
      return;
    }
    this.call(res, envelope, ecid, version);
  }

  call(res, envelope, ecid, version) {
    const now = this.clock();
    this.history.prune(now);
    const method = envelope?.content?.method_name;
    this.statusFault('call', typeof method === 'string' ? method : undefined, ecid.toText());
    const { content, requestId, sender, targets } = validateEnvelope(envelope, 'call', now);
    const canisterId = Principal.fromUint8Array(content.canister_id);
    if (canisterId.toText() !== ecid.toText()) {
      throw new RequestError(
        400,
        `Specified CanisterId ${canisterId.toText()} does not match effective canister id in URL ${ecid.toText()}`,
      );
    }
    if (!targetsAllow(targets, canisterId.toText())) {
      throw new RequestError(
        403,
        `Failed to authenticate request 0x${bytesToHex(requestId)} due to: Invalid delegation: ` +
          `Canister ${canisterId.toText()} is not one of the delegation targets`,
      );
    }

    let record = this.history.get(requestId);
    if (!record) {
      const uncertified = this.faults.take(['reject'], { endpoint: 'call', method, canister: canisterId.toText(), certified: false });
      if (uncertified) {
        send(
          res,
          200,
          encode({
            status: 'non_replicated_rejection',
            reject_code: uncertified.code,
            reject_message: uncertified.message,
            error_code: uncertified.errorCode,
          }),
        );
        return;
      }
      record = this.history.put(requestId, {
        status: 'processing',
        sender: sender.toText(),
        canister: canisterId.toText(),
        method: content.method_name,
        expiry: BigInt(content.ingress_expiry),
      });
      const timeout = this.faults.take(['timeout'], { endpoint: 'call', method, canister: canisterId.toText() });
      if (timeout) {
        if (timeout.processingMs !== null) {
          const t = setTimeout(() => {
            this.timers.delete(t);
            this.execute(record, canisterId, content, sender);
          }, timeout.processingMs);
          this.timers.add(t);
        }
        send(res, 202, '');
        return;
      }
      this.execute(record, canisterId, content, sender);
    }
    if (version === 'v2' || record.status === 'processing') {
      send(res, 202, '');
      return;
    }
    const certificate = this.certifyRequest(requestId, record, [['request_status', requestId]]);
    send(res, 200, encode({ status: 'replied', certificate }));
  }

  execute(record, canisterId, content, sender) {
    const reject = (message, code, errorCode) =>
      Object.assign(record, { status: 'rejected', rejectCode: code, rejectMessage: message, errorCode });
    const faultReject = this.faults.take(['reject'], {
      endpoint: 'call',
      method: content.method_name,
      canister: canisterId.toText(),
      certified: true,
    });
    if (faultReject) {
      reject(faultReject.message, faultReject.code, faultReject.errorCode);
      return;
    }
    const canister = this.canisters.byId(canisterId.toText());
    if (!canister) {
      reject(`Canister ${canisterId.toText()} not found`, 3, 'IC0301');
      return;
    }
    const impl = canister.methods[content.method_name];
    const func = interfaceMethods[content.method_name];
    if (!impl || !func) {
      reject(`Canister ${canisterId.toText()} has no update method '${content.method_name}'`, 3, 'IC0536');
      return;
    }
    let args;
    try {
      args = IDL.decode(func.argTypes, content.arg);
    } catch (e) {
      reject(`Canister ${canisterId.toText()} trapped: failed to decode call arguments: ${e.message}`, 5, 'IC0503');
      return;
    }
    try {
      canister.onCall?.(sender);
      const result = impl(sender, ...args);
      const reply = new Uint8Array(IDL.encode(func.retTypes, [result]));
      Object.assign(record, { status: 'replied', reply });
      this.log(`${canister.name}.${content.method_name} by ${sender.toText()}: replied`);
    } catch (e) {
      if (e instanceof CanisterReject) {
        reject(e.message, e.rejectCode, e.errorCode);
      } else {
        this.log(`${canister.name}.${content.method_name} trapped:`, e.stack || e.message);
        reject(`Canister ${canisterId.toText()} trapped: ${e.message}`, 5, 'IC0503');
      }
      this.log(`${canister.name}.${content.method_name} by ${sender.toText()}: rejected (${record.rejectMessage})`);
    }
  }

  readState(res, envelope, ecid) {
    const now = this.clock();
    const { content, sender, targets } = validateEnvelope(envelope, 'read_state', now);
    if (!targetsAllow(targets, ecid.toText())) {
      throw new RequestError(403, `Effective canister id ${ecid.toText()} is not one of the delegation targets`);
    }
    const text = (b) => new TextDecoder().decode(b);
    let requestId;
    for (const path of content.paths) {
      const head = path.length > 0 ? text(path[0]) : '';
      if (head === 'time' && path.length === 1) continue;
      if (head === 'request_status' && path.length >= 2 && path.length <= 3) {
        const id = bytesToHex(path[1]);
        if (requestId !== undefined && requestId !== id) {
          throw new RequestError(400, 'Can only request a single request ID in request_status paths.');
        }
        requestId = id;
        continue;
      }
      if (head === 'subnet' && path.length <= 3) continue;
      if (head === 'canister' && path.length === 3) {
        const cid = Principal.fromUint8Array(path[1]).toText();
        if (cid !== ecid.toText()) {
          throw new RequestError(400, `Effective canister id ${ecid.toText()} does not match canister ${cid} of the path`);
        }
        continue;
      }
      throw new RequestError(404, 'Invalid path requested.');
    }
    // The certificate holds the whole state, pruned to the paths asked for.
    const paths = content.paths.map((p) => [...p]);
    if (requestId !== undefined) {
      const idBytes = Uint8Array.from(Buffer.from(requestId, 'hex'));
      const record = this.history.get(idBytes);
      if (record) {
        if (record.sender !== sender.toText()) {
          throw new RequestError(403, 'The user tries to access Request ID not signed by the caller.');
        }
        if (!targetsAllow(targets, record.canister)) {
          throw new RequestError(403, `Canister ${record.canister} of the request is not one of the delegation targets`);
        }
        // A stale-certificate fault ages the answers about calls; the time alone stays current,
        // as with a replica that replays an old answer.
        send(res, 200, encode({ certificate: this.certifyRequest(idBytes, record, paths) }));
        return;
      }
    }
    send(res, 200, encode({ certificate: this.certifier.certify(this.stateEntries(), { paths }) }));
  }
}
