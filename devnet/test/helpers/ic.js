// Helpers for talking to the replica emulator with the official agent, and for
// hand-made requests the agent would never send.
import { Actor, HttpAgent, requestIdOf } from '@dfinity/agent';
import { IDL } from '@dfinity/candid';
import { Principal } from '@dfinity/principal';
import { concatBytes, utf8ToBytes } from '@noble/hashes/utils';
import { decode, encode } from '../../src/lib/cbor.js';
import { idlFactory } from '../../src/canisters/interface.js';

export async function agentFor(port, identity, options = {}) {
  return HttpAgent.create({ host: `http://127.0.0.1:${port}`, identity, shouldFetchRootKey: true, ...options });
}

export function actorFor(agent, canisterId) {
  return Actor.createActor(idlFactory, { agent, canisterId });
}

const REQUEST_SEP = concatBytes(Uint8Array.of(10), utf8ToBytes('ic-request'));

/**
 * Posts a call envelope built by hand. `mutate(content)` may change the content
 * before signing; `mutateEnvelope(envelope)` after.
 */
export async function rawCall(port, identity, { canisterId, method = 'whoami', arg = IDL.encode([], []), expiryNs, mutate, mutateEnvelope, path = 'v3' }) {
  const content = {
    request_type: 'call',
    canister_id: Principal.fromText(canisterId).toUint8Array(),
    method_name: method,
    arg: new Uint8Array(arg),
    sender: identity.getPrincipal().toUint8Array(),
    ingress_expiry: expiryNs ?? BigInt(Date.now() + 3 * 60_000) * 1_000_000n,
  };
  mutate?.(content);
  const requestId = requestIdOf(content);
  const envelope = {
    content,
    sender_pubkey: new Uint8Array(identity.getPublicKey().toDer()),
    sender_sig: new Uint8Array(await identity.sign(concatBytes(REQUEST_SEP, requestId))),
  };
  mutateEnvelope?.(envelope);
  const res = await fetch(`http://127.0.0.1:${port}/api/${path}/canister/${canisterId}/call`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/cbor' },
    body: encode(envelope),
  });
  const bytes = new Uint8Array(await res.arrayBuffer());
  const isCbor = (res.headers.get('content-type') ?? '').includes('cbor') && bytes.length > 0;
  return { status: res.status, text: isCbor ? '' : new TextDecoder().decode(bytes), body: isCbor ? decode(bytes) : null, requestId };
}
