// A gateway client written from the frame rules the node client follows: a
// fresh Ed25519 key per connection registered with `ws_register`, a signed
// registration frame, signed message frames numbered from 0, and incoming
// frames accepted only in sequence.
import { ed25519 } from '@noble/curves/ed25519';
import { Actor } from '@dfinity/agent';
import WebSocket from 'ws';
import { decode, encode } from '../../src/lib/cbor.js';
import { idlFactory } from '../../src/canisters/interface.js';

export class GatewayClient {
  constructor({ url, agent, canisterId, principal, seed }) {
    this.url = url;
    this.agent = agent;
    this.canisterId = canisterId;
    this.principal = principal;
    this.secret = seed ?? ed25519.utils.randomPrivateKey();
    this.publicKey = ed25519.getPublicKey(this.secret);
    this.sequenceNum = 0n;
    this.incomingSequenceNum = 0n;
    this.messages = [];
    this.rawSequences = [];
    this.waiters = [];
    this.closed = null;
  }

  async open() {
    this.ws = new WebSocket(this.url);
    this.ws.binaryType = 'nodebuffer';
    this.ws.on('message', (data, isBinary) => this.onFrame(data, isBinary));
    this.closedPromise = new Promise((resolve) => {
      this.ws.on('close', (code, reason) => {
        this.closed = { code, reason: reason.toString() };
        resolve(this.closed);
        for (const w of this.waiters.splice(0)) w.reject(new Error(`closed ${code} ${reason}`));
      });
    });
    await new Promise((resolve, reject) => {
      this.ws.once('open', resolve);
      this.ws.once('error', reject);
    });
    const actor = Actor.createActor(idlFactory, { agent: this.agent, canisterId: this.canisterId });
    this.clientId = await actor.ws_register(this.publicKey);
    return this;
  }

  sign(bytes) {
    return ed25519.sign(bytes, this.secret);
  }

  // `untagged` lists the encodings written without the self-describe tag
  // ("frame", "content"); `patch` rewrites the content bytes before signing.
  registrationFrame({ sig, untagged = [], patch = (b) => b } = {}) {
    const tagged = (what) => ({ selfDescribe: !untagged.includes(what) });
    const content = patch(
      encode({ client_id: this.clientId, canister_id: this.canisterId, user_principal_id: this.principal }, tagged('content')),
    );
    return encode({ client_canister_id: content, sig: sig ?? this.sign(content) }, tagged('frame'));
  }

  register(frame = this.registrationFrame()) {
    this.ws.send(frame);
  }

  // `untagged` lists the encodings written without the self-describe tag
  // ("frame", "val", "message"); `patch` rewrites the "val" bytes before signing.
  messageFrame(
    text,
    data,
    { nodeClientId = 0n, sequenceNum = this.sequenceNum, sig, principal = this.principal, timestamp = BigInt(Date.now()) * 1000n, omitNodeClientId = false, untagged = [], patch = (b) => b } = {},
  ) {
    const tagged = (what) => ({ selfDescribe: !untagged.includes(what) });
    const fields = { text, data, user_principal_id: principal };
    if (!omitNodeClientId) fields.node_client_id = nodeClientId;
    const message = encode(fields, tagged('message'));
    const val = patch(encode({ client_id: this.clientId, sequence_num: sequenceNum, timestamp, message }, tagged('val')));
    return encode({ val, sig: sig ?? this.sign(val) }, tagged('frame'));
  }

  sendMakeMessage(data, text, nodeClientId = 0n, options = {}) {
    this.ws.send(this.messageFrame(text, data, { nodeClientId, ...options }));
    this.sequenceNum += 1n;
  }

  onFrame(data, isBinary) {
    if (!isBinary) return;
    let content;
    try {
      const frame = decode(new Uint8Array(data));
      content = decode(frame.val);
    } catch {
      return;
    }
    if (typeof content?.sequence_num !== 'number' && typeof content?.sequence_num !== 'bigint') return;
    this.rawSequences.push(BigInt(content.sequence_num));
    if (BigInt(content.sequence_num) !== this.incomingSequenceNum) return;
    this.incomingSequenceNum += 1n;
    let message;
    try {
      const app = decode(content.message);
      message = JSON.parse(app.data.endsWith(',}') ? app.data.replaceAll(',}', '}') : app.data);
    } catch {
      return;
    }
    this.messages.push(message);
    const idx = this.waiters.findIndex((w) => w.match(message));
    if (idx >= 0) {
      const [w] = this.waiters.splice(idx, 1);
      clearTimeout(w.timer);
      w.resolve(message);
    }
  }

  /** Waits for an accepted message matching `match` (also among those already received). */
  next(match = () => true, timeoutMs = 5000) {
    const seen = this.messages.findIndex(match);
    if (seen >= 0) return Promise.resolve(this.messages.splice(seen, 1)[0]);
    return new Promise((resolve, reject) => {
      const w = {
        match,
        resolve: (m) => {
          this.messages.splice(this.messages.indexOf(m), 1);
          resolve(m);
        },
        reject,
      };
      w.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        reject(new Error('timed out waiting for a message'));
      }, timeoutMs);
      this.waiters.push(w);
    });
  }

  waitClosed(timeoutMs = 5000) {
    return Promise.race([
      this.closedPromise,
      new Promise((_, reject) => setTimeout(() => reject(new Error('connection not closed')), timeoutMs)),
    ]);
  }

  close() {
    this.ws?.close(1001);
  }
}
