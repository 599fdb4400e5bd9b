// Checks a request envelope the way the IC's ingress validator does: shape of
// the content, nonce size, ingress expiry window, sender principal against the
// signing key, the delegation chain (length, expiry, cycles, targets,
// signatures) and the request signature.
import { ed25519 } from '@noble/curves/ed25519';
import { p256 } from '@noble/curves/p256';
import { secp256k1 } from '@noble/curves/secp256k1';
import { sha256 } from '@noble/hashes/sha2';
import { bytesToHex, concatBytes, hexToBytes, utf8ToBytes } from '@noble/hashes/utils';
import { Principal } from '@dfinity/principal';
import { requestIdOf } from '@dfinity/agent';
import { formatIcTime } from '../lib/ic_time.js';

export const MAX_INGRESS_TTL_NS = 5n * 60n * 1_000_000_000n;
export const PERMITTED_DRIFT_NS = 30n * 1_000_000_000n;
const MAX_DELEGATIONS = 20;
const MAX_TARGETS = 1000;
const MAX_NONCE_BYTES = 32;
const MAX_PATHS = 1000;
const MAX_PATH_LABELS = 127;

const REQUEST_SEP = concatBytes(Uint8Array.of(10), utf8ToBytes('ic-request'));
const DELEGATION_SEP = concatBytes(Uint8Array.of(26), utf8ToBytes('ic-request-auth-delegation'));

const ED25519_DER_PREFIX = hexToBytes('302a300506032b6570032100');
const P256_DER_PREFIX = hexToBytes('3059301306072a8648ce3d020106082a8648ce3d030107034200');
const SECP256K1_DER_PREFIX = hexToBytes('3056301006072a8648ce3d020106052b8104000a034200');

export const ANONYMOUS_BYTES = Uint8Array.of(4);

/** An invalid request: `status` is the HTTP status the replica answers with. */
export class RequestError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function startsWith(bytes, prefix) {
  return bytes.length >= prefix.length && prefix.every((b, i) => bytes[i] === b);
}

function isBytes(v) {
  return v instanceof Uint8Array;
}

function isInteger(v) {
  return (typeof v === 'number' && Number.isSafeInteger(v) && v >= 0) || (typeof v === 'bigint' && v >= 0n);
}

/** Verifies `signature` over `message` with a DER public key; throws a descriptive Error. */
export function verifyBasicSignature(derKey, signature, message) {
  let ok;
  if (startsWith(derKey, ED25519_DER_PREFIX) && derKey.length === ED25519_DER_PREFIX.length + 32) {
    if (signature.length !== 64) throw new Error('Ed25519 signature must be 64 bytes');
    ok = ed25519.verify(signature, message, derKey.subarray(ED25519_DER_PREFIX.length), { zip215: false });
  } else if (startsWith(derKey, P256_DER_PREFIX) && derKey.length === P256_DER_PREFIX.length + 65) {
    ok = verifyEcdsa(p256, derKey.subarray(P256_DER_PREFIX.length), signature, message);
  } else if (startsWith(derKey, SECP256K1_DER_PREFIX) && derKey.length === SECP256K1_DER_PREFIX.length + 65) {
    ok = verifyEcdsa(secp256k1, derKey.subarray(SECP256K1_DER_PREFIX.length), signature, message);
  } else {
    throw new Error(`Invalid public key: unsupported or malformed DER key ${bytesToHex(derKey.subarray(0, 24))}...`);
  }
  if (!ok) throw new Error('Invalid basic signature: signature verification failed');
}

function verifyEcdsa(curve, rawKey, signature, message) {
  if (signature.length !== 64) throw new Error('ECDSA signature must be 64 bytes (r || s)');
  try {
    return curve.verify(signature, sha256(message), rawKey, { lowS: false, prehash: false });
  } catch {
    return false;
  }
}

function checkContentShape(content, kind) {
  if (content === null || typeof content !== 'object' || Array.isArray(content)) {
    throw new RequestError(400, 'Could not parse body as request: content must be a map');
  }
  const expectType = kind === 'read_state' ? 'read_state' : kind;
  if (content.request_type !== expectType) {
    throw new RequestError(400, `Could not parse body as ${kind} request: request_type must be "${expectType}"`);
  }
  if (!isBytes(content.sender) || content.sender.length > 29) {
    throw new RequestError(400, `Could not parse body as ${kind} request: invalid sender`);
  }
  if (!isInteger(content.ingress_expiry)) {
    throw new RequestError(400, `Could not parse body as ${kind} request: invalid ingress_expiry`);
  }
  if (content.nonce !== undefined && !isBytes(content.nonce)) {
    throw new RequestError(400, `Could not parse body as ${kind} request: invalid nonce`);
  }
  if (content.nonce && content.nonce.length > MAX_NONCE_BYTES) {
    throw new RequestError(
      400,
      `Nonce in request is too big: got ${content.nonce.length} bytes, but at most ${MAX_NONCE_BYTES} are allowed`,
    );
  }
  if (kind === 'call' || kind === 'query') {
    if (!isBytes(content.canister_id) || content.canister_id.length > 29) {
      throw new RequestError(400, `Could not parse body as ${kind} request: invalid canister_id`);
    }
    if (typeof content.method_name !== 'string') {
      throw new RequestError(400, `Could not parse body as ${kind} request: invalid method_name`);
    }
    if (!isBytes(content.arg)) {
      throw new RequestError(400, `Could not parse body as ${kind} request: invalid arg`);
    }
  } else {
    if (!Array.isArray(content.paths) || !content.paths.every((p) => Array.isArray(p) && p.every(isBytes))) {
      throw new RequestError(400, 'Could not parse body as read_state request: invalid paths');
    }
    if (content.paths.length > MAX_PATHS) {
      throw new RequestError(
        400,
        `Too many paths in read state request: got ${content.paths.length} paths, but at most ${MAX_PATHS} are allowed`,
      );
    }
    const deep = content.paths.find((p) => p.length > MAX_PATH_LABELS);
    if (deep) {
      throw new RequestError(
        400,
        `At least one path in read state request is too deep: got ${deep.length} labels, but at most ${MAX_PATH_LABELS} are allowed`,
      );
    }
  }
}

export function checkIngressExpiry(expiry, nowNs) {
  const provided = BigInt(expiry);
  const min = nowNs;
  const max = nowNs + MAX_INGRESS_TTL_NS + PERMITTED_DRIFT_NS;
  if (provided < min || provided > max) {
    throw new RequestError(
      400,
      'Invalid request expiry: Specified ingress_expiry not within expected range: ' +
        `Minimum allowed expiry: ${formatIcTime(min)}, ` +
        `Maximum allowed expiry: ${formatIcTime(max)}, ` +
        `Provided expiry:        ${formatIcTime(provided)}`,
    );
  }
}

function parseDelegations(list) {
  if (!Array.isArray(list)) throw new Error('sender_delegation must be an array');
  return list.map((signed) => {
    const d = signed?.delegation;
    if (!d || !isBytes(d.pubkey) || !isInteger(d.expiration) || !isBytes(signed.signature)) {
      throw new Error('malformed signed delegation');
    }
    if (d.targets !== undefined && !(Array.isArray(d.targets) && d.targets.every(isBytes))) {
      throw new Error('malformed delegation targets');
    }
    return { delegation: d, signature: signed.signature };
  });
}

/**
 * Validates an envelope of kind "call", "query" or "read_state".
 * Returns { content, requestId, sender: Principal, targets: Set<string>|null }
 * (targets null = every canister). Throws RequestError.
 */
export function validateEnvelope(envelope, kind, nowNs) {
  if (envelope === null || typeof envelope !== 'object' || Array.isArray(envelope)) {
    throw new RequestError(400, 'Could not parse body as request: envelope must be a map');
  }
  const { content } = envelope;
  checkContentShape(content, kind);
  let requestId;
  try {
    requestId = requestIdOf(content);
  } catch (e) {
    throw new RequestError(400, `Could not parse body as ${kind} request: cannot hash the content: ${e.message}`);
  }
  checkIngressExpiry(content.ingress_expiry, nowNs);

  const sender = Principal.fromUint8Array(content.sender);
  const anonymous = sender.isAnonymous();
  const { sender_pubkey: pubkey, sender_sig: sig, sender_delegation: delegationList } = envelope;
  const authFailure = (message) =>
    new RequestError(403, `Failed to authenticate request 0x${bytesToHex(requestId)} due to: ${message}`);

  if (sig === undefined && pubkey === undefined) {
    if (delegationList !== undefined) throw authFailure('Delegations given without a signature');
    if (!anonymous) throw authFailure(`Missing signature from user: ${sender.toText()}`);
    return { content, requestId, sender, targets: null };
  }
  if (anonymous) throw authFailure('Signature is not allowed for the anonymous user');
  if (!isBytes(pubkey) || !isBytes(sig)) throw authFailure('Invalid signature: sender_pubkey and sender_sig must be bytes');
  const expected = Principal.selfAuthenticating(pubkey);
  if (expected.toText() !== sender.toText()) {
    throw authFailure(`The user id ${sender.toText()} does not match the public key ${bytesToHex(pubkey)}`);
  }

  let delegations = [];
  if (delegationList !== undefined) {
    try {
      delegations = parseDelegations(delegationList);
    } catch (e) {
      throw authFailure(`Invalid delegation: ${e.message}`);
    }
  }
  if (delegations.length > MAX_DELEGATIONS) {
    throw authFailure(
      `Invalid delegation: Chain of delegations is too long: got ${delegations.length} delegations, but at most ${MAX_DELEGATIONS} are allowed`,
    );
  }
  for (const { delegation } of delegations) {
    if (BigInt(delegation.expiration) < nowNs) {
      throw new RequestError(
        400,
        'Invalid delegation expiry: Specified sender delegation has expired:\n' +
          `Provided expiry:    ${formatIcTime(delegation.expiration)}\n` +
          `Local replica time: ${formatIcTime(nowNs)}`,
      );
    }
  }
  const seen = new Set([bytesToHex(pubkey)]);
  for (const { delegation } of delegations) {
    const hex = bytesToHex(delegation.pubkey);
    if (seen.has(hex)) {
      throw authFailure(
        `Invalid delegation: Chain of delegations contains at least one cycle: first repeating public key encountered ${hex}`,
      );
    }
    seen.add(hex);
    if (delegation.targets && delegation.targets.length > MAX_TARGETS) {
      throw authFailure(
        `Invalid delegation: expected at most ${MAX_TARGETS} targets per delegation, but got ${delegation.targets.length}`,
      );
    }
  }

  let signer = pubkey;
  let targets = null;
  for (const { delegation, signature } of delegations) {
    try {
      verifyBasicSignature(signer, signature, concatBytes(DELEGATION_SEP, requestIdOf(delegation)));
    } catch (e) {
      throw authFailure(`Invalid delegation: ${e.message}`);
    }
    if (delegation.targets) {
      const these = new Set(delegation.targets.map((t) => Principal.fromUint8Array(t).toText()));
      targets = targets === null ? these : new Set([...targets].filter((t) => these.has(t)));
    }
    signer = delegation.pubkey;
  }
  try {
    verifyBasicSignature(signer, sig, concatBytes(REQUEST_SEP, requestId));
  } catch (e) {
    throw authFailure(`Invalid signature: ${e.message}`);
  }
  return { content, requestId, sender, targets };
}

export function targetsAllow(targets, canisterText) {
  return targets === null || targets.has(canisterText);
}
