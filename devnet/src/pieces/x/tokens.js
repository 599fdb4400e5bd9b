// Tokens of the three-legged flow. Request tokens live in memory for a short
// time; access tokens and sessions carry their own proof (a keyed tag), so
// they stay valid across devnet restarts like X's long-lived tokens.
import { timingSafeEqual } from 'node:crypto';
import { randomAlphanumeric } from './credentials.js';

const REQUEST_TOKEN_TTL_MS = 15 * 60 * 1000;
const MAX_PENDING = 10_000;
const ACCESS_TOKEN = /^(\d{1,20})-([A-Za-z0-9]{40})$/;
const SESSION = /^(\d{1,20})\.([A-Za-z0-9_-]{43})$/;

function same(a, b) {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

export class OAuthTokens {
  constructor(keys, { now = () => Date.now() } = {}) {
    this.keys = keys;
    this.now = now;
    this.pending = new Map();
  }

  _prune() {
    const now = this.now();
    for (const [token, entry] of this.pending) if (entry.expiresAt <= now) this.pending.delete(token);
    while (this.pending.size >= MAX_PENDING) this.pending.delete(this.pending.keys().next().value);
  }

  issueRequestToken(callback) {
    this._prune();
    const token = randomAlphanumeric(27);
    const secret = randomAlphanumeric(32);
    this.pending.set(token, { secret, callback, expiresAt: this.now() + REQUEST_TOKEN_TTL_MS, verifier: null, user: null });
    return { token, secret };
  }

  requestToken(token) {
    const entry = this.pending.get(token);
    if (!entry) return null;
    if (entry.expiresAt <= this.now()) {
      this.pending.delete(token);
      return null;
    }
    return entry;
  }

  /** The user approved the app: a verifier for the access-token step. */
  approve(token, user) {
    const entry = this.requestToken(token);
    if (!entry) return null;
    entry.verifier = randomAlphanumeric(32);
    entry.user = user;
    return entry.verifier;
  }

  deny(token) {
    this.pending.delete(token);
  }

  /** Trades an approved request token and its verifier for its user; the request token is used up either way. */
  redeem(token, verifier) {
    const entry = this.requestToken(token);
    this.pending.delete(token);
    if (!entry || !entry.verifier || !verifier || !same(entry.verifier, verifier)) return null;
    return entry.user;
  }

  issueAccessToken(userId) {
    const token = `${userId}-${randomAlphanumeric(40)}`;
    return { token, secret: this.accessTokenSecret(token) };
  }

  accessTokenSecret(token) {
    return this.keys.alphanumericTag('access-token-secret', token, 45);
  }

  /** The user id of an access token of ours, or null. */
  accessTokenUser(token) {
    const match = ACCESS_TOKEN.exec(token ?? '');
    return match ? match[1] : null;
  }

  sessionCookie(userId) {
    return `${userId}.${this.keys.urlTag('session', userId)}`;
  }

  sessionUser(cookie) {
    const match = SESSION.exec(cookie ?? '');
    if (!match || !same(match[2], this.keys.urlTag('session', match[1]))) return null;
    return match[1];
  }

  formTag(requestToken) {
    return this.keys.urlTag('authorize-form', requestToken);
  }

  checkFormTag(requestToken, tag) {
    return typeof tag === 'string' && same(tag, this.formTag(requestToken));
  }
}
