// Fault-switch commands of the gateway: close connections, drop or reorder
// outgoing frames, send malformed or out-of-sequence frames, send a message or
// dispatch a task now, and list the connections.
import { encode } from '../lib/cbor.js';
import { CLOSE_POLICY } from './gateway.js';

function badRequest(message) {
  const e = new Error(message);
  e.status = 400;
  return e;
}

function dataText(data) {
  if (data === undefined) throw badRequest('"data" is required');
  return typeof data === 'string' ? data : JSON.stringify(data);
}

const SEND_KINDS = {
  // A well-formed frame with the next sequence number (or the one given, without using up the next).
  message: (conn, body) => {
    const data = dataText(body.data);
    const text = body.text ?? (typeof body.data === 'object' ? body.data?.function : undefined) ?? 'MESSAGE';
    if (body.sequenceNum === undefined) {
      conn.send(data, text);
    } else {
      if (!Number.isInteger(body.sequenceNum) || body.sequenceNum < 0) throw badRequest('"sequenceNum" must be a nat');
      conn.raw(conn.frame({ text, data, sequenceNum: BigInt(body.sequenceNum) }));
    }
  },
  garbage: (conn) => conn.raw(Uint8Array.from([0xff, 0x00, 0x13, 0x37, 0xde, 0xad])),
  text: (conn) => conn.raw('not a frame', { binary: false }),
  didl_text: (conn) => conn.raw('DIDL\u0000\u0000', { binary: false }),
  no_val: (conn) => conn.raw(encode({ key: 'x', value: new Uint8Array(0) })),
  bad_sequence_type: (conn) => conn.raw(encode({ val: encode({ sequence_num: 'zero', message: encode({ data: '{}' }) }) })),
};

export function gatewayFaultHandler({ gateway, network, canisterIds }) {
  const canisterOf = (name) => {
    if (name === undefined) return undefined;
    if (name === 'rpc' || name === 'RPC') return canisterIds.rpc;
    if (name === 'node' || name === 'NODE') return canisterIds.node;
    return String(name);
  };
  const targets = (body) => {
    const list = gateway.find({ principal: body.principal, canisterId: canisterOf(body.canister) });
    if (list.length === 0) {
      const e = new Error('no registered connection matches');
      e.status = 404;
      throw e;
    }
    return list;
  };

  return (body = {}) => {
    switch (body.action) {
      case 'list':
        return {
          connections: gateway.find().map((c) => c.describe()),
          upgrades: gateway.upgrades,
          speedReports: Object.fromEntries(network.speed),
          results: network.verdicts,
        };
      case 'close': {
        const list = targets(body);
        const code = body.code ?? 1012;
        const sendable = (code >= 1000 && code <= 1014 && ![1004, 1005, 1006].includes(code)) || (code >= 3000 && code <= 4999);
        if (!Number.isInteger(code) || !sendable) {
          throw badRequest('"code" must be a valid WebSocket close code');
        }
        for (const c of list) c.close(code, String(body.reason ?? 'closed by the fault switch'));
        return { closed: list.length };
      }
      case 'cut': {
        // The TCP connection ends without a close frame, as when a network path dies.
        const list = targets(body);
        for (const c of list) c.ws.terminate();
        return { cut: list.length };
      }
      case 'refuse_upgrade': {
        const status = body.status ?? 503;
        const count = body.count === undefined ? 1 : body.count;
        if (!Number.isInteger(status) || status < 400 || status > 599) throw badRequest('"status" must be an HTTP error status');
        if (count !== null && (!Number.isInteger(count) || count < 1)) throw badRequest('"count" must be a positive integer or null');
        gateway.refusedUpgrades = { status, remaining: count };
        return { refuseUpgrade: { status, count } };
      }
      case 'drop': {
        const count = body.count ?? 1;
        if (!Number.isInteger(count) || count <= 0) throw badRequest('"count" must be a positive integer');
        const list = targets(body);
        for (const c of list) c.dropNext += count;
        return { connections: list.length, dropNext: count };
      }
      case 'reorder': {
        const list = targets(body);
        for (const c of list) c.holdNext = true;
        return { connections: list.length };
      }
      case 'send': {
        const kind = body.kind ?? 'message';
        const sender = SEND_KINDS[kind];
        if (!sender) throw badRequest(`"kind" must be one of ${Object.keys(SEND_KINDS).join(', ')}`);
        const list = targets(body);
        for (const c of list) sender(c, body);
        return { sent: list.length, kind };
      }
      case 'dispatch': {
        try {
          const jobs = network.dispatch({ principal: body.principal, type: body.type, url: body.url });
          return { jobs: jobs.map(({ jobID, type, url }) => ({ jobID, type, url })) };
        } catch (e) {
          throw badRequest(e.message);
        }
      }
      default:
        throw badRequest('"action" must be one of list, close, cut, refuse_upgrade, drop, reorder, send, dispatch');
    }
  };
}

export { CLOSE_POLICY };
