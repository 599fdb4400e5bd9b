// The network's WebSocket gateway. A connection announces itself with a
// registration frame signed by the key registered through `ws_register`; from
// then on every message frame must be signed by that key and carry the next
// sequence number. Anything else closes the connection. Messages are relayed
// to the network; messages from the network go out with increasing sequence
// numbers, starting at 0 on every connection.
import http from 'node:http';
import { ed25519 } from '@noble/curves/ed25519';
import { WebSocketServer } from 'ws';
import { FrameError, encodeIncomingFrame, parseMessageFrame, parseRegistrationFrame } from './frames.js';

export const GATEWAY_PATH = '/ic-gateway';
const MAX_FRAME_BYTES = 4 * 1024 * 1024;
const PING_INTERVAL_MS = 30_000;
// A message's "timestamp" (µs since the epoch) may be this far from the gateway's clock.
export const TIMESTAMP_WINDOW_US = 5n * 60n * 1_000_000n;
// Messages of a connection kept for the fault switch's list.
const RECEIVED_KEPT = 20;

export const CLOSE_POLICY = 1008;
export const CLOSE_UNSUPPORTED = 1003;

function verify(sig, message, publicKey) {
  try {
    return ed25519.verify(sig, message, publicKey, { zip215: false });
  } catch {
    return false;
  }
}

function reasonText(text) {
  // A close reason is at most 123 bytes.
  const buf = Buffer.from(text, 'utf8');
  return buf.length <= 123 ? text : buf.subarray(0, 120).toString('utf8').replace(/\uFFFD+$/, '') + '...';
}

export class Connection {
  constructor(gateway, ws, id) {
    this.gateway = gateway;
    this.ws = ws;
    this.id = id;
    this.registered = false;
    this.clientId = null;
    this.canisterId = null;
    this.principal = null;
    this.publicKey = null;
    this.expectedSequence = 0n;
    this.outgoingSequence = 0n;
    this.openedAt = Date.now();
    this.received = [];
    // Fault-switch controls of outgoing frames.
    this.dropNext = 0;
    this.holdNext = false;
    this.held = null;
  }

  get isOpen() {
    return this.ws.readyState === this.ws.OPEN;
  }

  close(code, reason) {
    if (this.ws.readyState === this.ws.OPEN || this.ws.readyState === this.ws.CONNECTING) {
      this.ws.close(code, reasonText(reason));
    }
  }

  /** Sends a JSON message to the client with the next sequence number. */
  send(object, text = object.function ?? 'MESSAGE') {
    const data = typeof object === 'string' ? object : JSON.stringify(object);
    const frame = this.frame({ text, data, sequenceNum: this.outgoingSequence });
    this.outgoingSequence += 1n;
    if (this.dropNext > 0) {
      this.dropNext -= 1;
      this.gateway.log(`dropped frame ${this.outgoingSequence - 1n} to client ${this.clientId}`);
      return;
    }
    if (this.holdNext) {
      this.holdNext = false;
      this.held = frame;
      return;
    }
    this.raw(frame);
    if (this.held) {
      const held = this.held;
      this.held = null;
      this.raw(held);
    }
  }

  frame({ text, data, sequenceNum }) {
    return encodeIncomingFrame({
      clientId: this.clientId,
      sequenceNum,
      timestampNs: BigInt(Date.now()) * 1_000_000n,
      text,
      data,
      userPrincipalId: this.principal,
    });
  }

  raw(bytes, options = { binary: true }) {
    if (this.isOpen) this.ws.send(bytes, options);
  }

  describe() {
    return {
      id: this.id,
      registered: this.registered,
      clientId: this.clientId === null ? null : this.clientId.toString(),
      canisterId: this.canisterId,
      principal: this.principal,
      nextIncomingSequence: this.expectedSequence.toString(),
      nextOutgoingSequence: this.outgoingSequence.toString(),
      received: this.received,
    };
  }
}

export class Gateway {
  /**
   * @param {object} o
   * @param {import('../canisters/ws_registry.js').WsRegistry} o.registry
   * @param {{onOpen(c), onMessage(c, m), onClose(c)}} o.network
   */
  constructor({ registry, network, registrationTimeoutMs = 60_000, log = () => {} }) {
    this.registry = registry;
    this.network = network;
    this.registrationTimeoutMs = registrationTimeoutMs;
    this.log = log;
    this.connections = new Set();
    this.nextId = 1;
    this.refusedUpgrades = null; // fault switch: { status, remaining (null = until cleared) }
    this.upgrades = 0; // upgrade requests on the gateway path, refused ones included
    this.server = http.createServer((req, res) => {
      res.writeHead(426, { 'Content-Type': 'text/plain' });
      res.end(`WebSocket endpoint: ${GATEWAY_PATH}\n`);
    });
    this.wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
    this.server.on('upgrade', (req, socket, head) => {
      const { pathname } = new URL(req.url, 'http://gateway');
      if (pathname !== GATEWAY_PATH) {
        socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
        return;
      }
      this.upgrades += 1;
      const refusal = this.takeRefusal();
      if (refusal) {
        this.log(`upgrade refused with ${refusal} by the fault switch`);
        socket.end(`HTTP/1.1 ${refusal} ${http.STATUS_CODES[refusal] ?? 'Refused'}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
        return;
      }
      this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws));
    });
    this.pinger = setInterval(() => this.ping(), PING_INTERVAL_MS);
    this.pinger.unref();
  }

  takeRefusal() {
    const rule = this.refusedUpgrades;
    if (!rule) return null;
    if (rule.remaining !== null && --rule.remaining <= 0) this.refusedUpgrades = null;
    return rule.status;
  }

  /** Clears every fault-switch control: refused upgrades, pending drops, a held frame goes out. */
  resetFaults() {
    this.refusedUpgrades = null;
    for (const c of this.connections) {
      c.dropNext = 0;
      c.holdNext = false;
      if (c.held) {
        const held = c.held;
        c.held = null;
        c.raw(held);
      }
    }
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
    clearInterval(this.pinger);
    for (const c of this.connections) c.ws.terminate();
    await new Promise((resolve) => this.wss.close(() => resolve()));
    await new Promise((resolve) => {
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }

  ping() {
    for (const c of this.connections) {
      if (c.alive === false) {
        c.ws.terminate();
        continue;
      }
      c.alive = false;
      c.ws.ping();
    }
  }

  accept(ws) {
    const conn = new Connection(this, ws, this.nextId++);
    conn.alive = true;
    this.connections.add(conn);
    const timer = setTimeout(() => {
      if (!conn.registered) conn.close(CLOSE_POLICY, 'registration frame not received in time');
    }, this.registrationTimeoutMs);
    ws.on('pong', () => {
      conn.alive = true;
    });
    ws.on('message', (data, isBinary) => {
      if (!isBinary) {
        conn.close(CLOSE_UNSUPPORTED, 'text frames are not accepted');
        return;
      }
      const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
      try {
        if (conn.registered) this.onMessageFrame(conn, bytes);
        else this.onRegistrationFrame(conn, bytes);
      } catch (e) {
        const reason = e instanceof FrameError ? e.message : `internal error: ${e.message}`;
        this.log(`closing connection ${conn.id}${conn.clientId !== null ? ` (client ${conn.clientId})` : ''}: ${reason}`);
        conn.close(CLOSE_POLICY, reason);
      }
    });
    ws.on('error', (e) => this.log(`connection ${conn.id} error: ${e.message}`));
    ws.on('close', () => {
      clearTimeout(timer);
      this.connections.delete(conn);
      if (conn.registered) {
        this.registry.release(conn.clientId);
        try {
          this.network.onClose(conn);
        } catch (e) {
          this.log(`network close handler failed: ${e.stack || e.message}`);
        }
      }
    });
  }

  onRegistrationFrame(conn, bytes) {
    const frame = parseRegistrationFrame(bytes);
    const entry = this.registry.lookup(frame.clientId);
    if (!entry) throw new FrameError(`client id ${frame.clientId} is not registered or already connected`);
    if (entry.canisterId !== frame.canisterId) {
      throw new FrameError(`client id ${frame.clientId} was registered with another canister`);
    }
    if (!verify(frame.sig, frame.signedBytes, entry.publicKey)) {
      throw new FrameError('registration signature does not verify');
    }
    if (entry.principal !== frame.userPrincipalId) {
      throw new FrameError('user_principal_id is not the principal that registered the client id');
    }
    // Claimed only once the frame is proven, so a forged frame cannot spend someone else's client id.
    if (!this.registry.claim(entry)) throw new FrameError(`client id ${frame.clientId} is already connected`);
    Object.assign(conn, {
      registered: true,
      clientId: entry.clientId,
      canisterId: entry.canisterId,
      principal: entry.principal,
      publicKey: entry.publicKey,
    });
    this.log(`client ${conn.clientId} of ${conn.principal} connected to ${conn.canisterId}`);
    this.network.onOpen(conn);
  }

  onMessageFrame(conn, bytes, nowUs = BigInt(Date.now()) * 1000n) {
    const frame = parseMessageFrame(bytes);
    if (!verify(frame.sig, frame.signedBytes, conn.publicKey)) {
      throw new FrameError('message signature does not verify');
    }
    if (frame.clientId !== conn.clientId) {
      throw new FrameError(`message names client id ${frame.clientId}, the connection is ${conn.clientId}`);
    }
    if (frame.sequenceNum !== conn.expectedSequence) {
      throw new FrameError(`sequence number ${frame.sequenceNum}, expected ${conn.expectedSequence}`);
    }
    if (frame.message.userPrincipalId !== conn.principal) {
      throw new FrameError('user_principal_id is not the principal of the connection');
    }
    const skew = frame.timestamp > nowUs ? frame.timestamp - nowUs : nowUs - frame.timestamp;
    if (skew > TIMESTAMP_WINDOW_US) {
      throw new FrameError(`timestamp ${frame.timestamp} is not microseconds since the epoch within 5 minutes of now (${nowUs})`);
    }
    conn.expectedSequence += 1n;
    conn.received.push({
      sequenceNum: frame.sequenceNum.toString(),
      text: frame.message.text,
      data: frame.message.data.slice(0, 200),
      nodeClientId: frame.message.nodeClientId === null ? null : frame.message.nodeClientId.toString(),
    });
    if (conn.received.length > RECEIVED_KEPT) conn.received.shift();
    this.network.onMessage(conn, frame.message);
  }

  /** Connections registered and matching a principal and/or canister id (all when not given). */
  find({ principal, canisterId } = {}) {
    return [...this.connections].filter(
      (c) =>
        c.registered &&
        (principal === undefined || c.principal === principal) &&
        (canisterId === undefined || c.canisterId === canisterId),
    );
  }
}
