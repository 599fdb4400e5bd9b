// Keys registered with `ws_register`: one fresh Ed25519 key per gateway
// connection, bound to the canister it was registered with and to the caller's
// principal. The gateway looks registrations up when a connection announces itself.

const UNUSED_REGISTRATION_TTL_MS = 10 * 60 * 1000;

export class WsRegistry {
  constructor({ ledger, clientIdStart = 0n }) {
    this.ledger = ledger;
    this.clientIdStart = BigInt(clientIdStart);
    this.byClientId = new Map();
  }

  register({ canisterId, principal, publicKey }) {
    this.prune();
    const clientId = this.ledger.nextClientId(this.clientIdStart);
    this.byClientId.set(clientId.toString(), {
      clientId,
      canisterId,
      principal,
      publicKey,
      registeredAt: Date.now(),
      claimed: false,
    });
    return clientId;
  }

  /** The registration of a client id that no connection has claimed yet. */
  lookup(clientId) {
    const entry = this.byClientId.get(BigInt(clientId).toString());
    return entry && !entry.claimed ? entry : undefined;
  }

  /** Binds a registration to a connection; a client id is claimed once. */
  claim(entry) {
    if (entry.claimed) return false;
    entry.claimed = true;
    return true;
  }

  release(clientId) {
    this.byClientId.delete(BigInt(clientId).toString());
  }

  prune(now = Date.now()) {
    for (const [key, entry] of this.byClientId) {
      if (!entry.claimed && now - entry.registeredAt > UNUSED_REGISTRATION_TTL_MS) this.byClientId.delete(key);
    }
  }
}
