// Frames of the gateway's WebSocket protocol. Every frame is a binary
// WebSocket message holding CBOR; nested encodings are CBOR byte strings.
//
// Client to gateway:
//   registration  { client_canister_id: bytes(enc{client_id, canister_id, user_principal_id}), sig: bytes(64) }
//   message       { val: bytes(enc{client_id, sequence_num, timestamp, message: bytes(enc{text, data, user_principal_id, node_client_id})}), sig: bytes(64) }
// Gateway to client:
//   incoming      { key: text, val: bytes(enc{client_id, sequence_num, timestamp, message: bytes(enc{text, data, user_principal_id, node_client_id})}) }
// The signatures are Ed25519 over exactly the bytes of the nested encoding.
// Frames from clients are read strictly: every encoding, nested ones included,
// starts with the self-describe tag, and integers are in their shortest form.
import { Principal } from '@dfinity/principal';
import { CborError, SELF_DESCRIBE_PREFIX, decode, encode } from '../lib/cbor.js';

const U64_MAX = 2n ** 64n - 1n;

export class FrameError extends Error {
  constructor(message) {
    super(message);
    this.name = 'FrameError';
  }
}

function isTagged(bytes) {
  return bytes.length >= 3 && SELF_DESCRIBE_PREFIX.every((b, i) => bytes[i] === b);
}

function decodeMap(bytes, what, { strict = true } = {}) {
  let value;
  try {
    value = decode(bytes, { shortestIntegers: strict });
  } catch (e) {
    if (e instanceof CborError) throw new FrameError(`${what} is not valid CBOR: ${e.message}`);
    throw e;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value) || value instanceof Uint8Array) {
    throw new FrameError(`${what} must be a CBOR map`);
  }
  if (strict && !isTagged(bytes)) throw new FrameError(`${what} does not start with the self-describe tag (D9 D9 F7)`);
  return value;
}

function bytesField(map, key, what, length) {
  const v = map[key];
  if (!(v instanceof Uint8Array)) throw new FrameError(`${what} needs "${key}" as a byte string`);
  if (length !== undefined && v.length !== length) {
    throw new FrameError(`${what} "${key}" must be ${length} bytes, got ${v.length}`);
  }
  return v;
}

function textField(map, key, what) {
  const v = map[key];
  if (typeof v !== 'string') throw new FrameError(`${what} needs "${key}" as a text string`);
  return v;
}

function natField(map, key, what) {
  const v = map[key];
  if ((typeof v !== 'number' || !Number.isSafeInteger(v)) && typeof v !== 'bigint') {
    throw new FrameError(`${what} needs "${key}" as an unsigned integer`);
  }
  const n = BigInt(v);
  if (n < 0n || n > U64_MAX) throw new FrameError(`${what} "${key}" is out of range`);
  return n;
}

function principalField(map, key, what) {
  const text = textField(map, key, what);
  try {
    return Principal.fromText(text).toText();
  } catch {
    throw new FrameError(`${what} "${key}" is not a principal: ${JSON.stringify(text.slice(0, 80))}`);
  }
}

/** Parses a registration frame; the signature is checked by the caller. */
export function parseRegistrationFrame(bytes) {
  const frame = decodeMap(bytes, 'registration frame');
  const signedBytes = bytesField(frame, 'client_canister_id', 'registration frame');
  const sig = bytesField(frame, 'sig', 'registration frame', 64);
  const content = decodeMap(signedBytes, 'registration content');
  return {
    signedBytes,
    sig,
    clientId: natField(content, 'client_id', 'registration content'),
    canisterId: principalField(content, 'canister_id', 'registration content'),
    userPrincipalId: principalField(content, 'user_principal_id', 'registration content'),
  };
}

/** Parses a message frame; the signature, sequence number and timestamp are checked by the caller. */
export function parseMessageFrame(bytes) {
  const frame = decodeMap(bytes, 'message frame');
  const signedBytes = bytesField(frame, 'val', 'message frame');
  const sig = bytesField(frame, 'sig', 'message frame', 64);
  const content = decodeMap(signedBytes, 'message content');
  const messageBytes = bytesField(content, 'message', 'message content');
  const message = decodeMap(messageBytes, 'application message');
  const parsed = {
    signedBytes,
    sig,
    clientId: natField(content, 'client_id', 'message content'),
    sequenceNum: natField(content, 'sequence_num', 'message content'),
    timestamp: natField(content, 'timestamp', 'message content'),
    message: {
      text: textField(message, 'text', 'application message'),
      data: textField(message, 'data', 'application message'),
      userPrincipalId: principalField(message, 'user_principal_id', 'application message'),
      nodeClientId: null,
    },
  };
  // Present always: null when the sender has no NODE connection.
  if (!('node_client_id' in message) || message.node_client_id === undefined) {
    throw new FrameError('application message needs "node_client_id" (an unsigned integer or null)');
  }
  if (message.node_client_id !== null) parsed.message.nodeClientId = natField(message, 'node_client_id', 'application message');
  return parsed;
}

/** Encodes one frame from the gateway to a client. */
export function encodeIncomingFrame({ clientId, sequenceNum, timestampNs, text, data, userPrincipalId }) {
  const message = encode({ text, data, user_principal_id: userPrincipalId, node_client_id: null });
  const val = encode({
    client_id: BigInt(clientId),
    sequence_num: BigInt(sequenceNum),
    timestamp: BigInt(timestampNs),
    message,
  });
  return encode({ key: `${clientId}_${String(sequenceNum).padStart(20, '0')}`, val });
}

// Client-side encoders, as the node client builds its frames. The gateway never
// sends these; tests and the fuzz seeds use them.
export function encodeRegistrationContent({ clientId, canisterId, userPrincipalId }) {
  return encode({ client_id: BigInt(clientId), canister_id: canisterId, user_principal_id: userPrincipalId });
}

export function encodeMessageContent({ clientId, sequenceNum, timestampUs, text, data, userPrincipalId, nodeClientId = 0 }) {
  const message = encode({
    text,
    data,
    user_principal_id: userPrincipalId,
    node_client_id: nodeClientId === null ? null : BigInt(nodeClientId),
  });
  return encode({
    client_id: BigInt(clientId),
    sequence_num: BigInt(sequenceNum),
    timestamp: BigInt(timestampUs),
    message,
  });
}

/** Decodes an incoming frame the way the node client reads it. */
export function parseIncomingFrame(bytes) {
  const lenient = { strict: false };
  const frame = decodeMap(bytes, 'incoming frame', lenient);
  const content = decodeMap(bytesField(frame, 'val', 'incoming frame'), 'incoming content', lenient);
  const message = decodeMap(bytesField(content, 'message', 'incoming content'), 'incoming application message', lenient);
  return {
    key: frame.key,
    clientId: natField(content, 'client_id', 'incoming content'),
    sequenceNum: natField(content, 'sequence_num', 'incoming content'),
    timestamp: natField(content, 'timestamp', 'incoming content'),
    text: message.text,
    data: textField(message, 'data', 'incoming application message'),
  };
}
