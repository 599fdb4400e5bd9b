// The devnet's X application credentials and server keys. The defaults come
// from a fixed seed so that the client's settings stay constant; each can be
// replaced through the environment.
import { createHash, createHmac, randomBytes } from 'node:crypto';

const ALPHANUMERIC = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

/** `length` alphanumeric characters drawn from a byte source (rejection sampling, no bias). */
export function alphanumeric(length, nextBytes) {
  let out = '';
  while (out.length < length) {
    for (const byte of nextBytes()) {
      if (byte < 248 && out.length < length) out += ALPHANUMERIC[byte % 62];
    }
  }
  return out;
}

function derived(seed, label, length) {
  let counter = 0;
  return alphanumeric(length, () => createHash('sha256').update(`${seed}|${label}|${counter++}`).digest());
}

export function randomAlphanumeric(length) {
  return alphanumeric(length, () => randomBytes(64));
}

const VALID = {
  consumerKey: /^[A-Za-z0-9]{25}$/,
  consumerSecret: /^[A-Za-z0-9]{50}$/,
};

/** Consumer key (25 alphanumerics) and secret (50 alphanumerics) of the client's X application. */
export function appCredentials(env = process.env, seed = 'norvane-devnet') {
  const consumerKey = env.DEVNET_X_CONSUMER_KEY || derived(seed, 'x-consumer-key', 25);
  const consumerSecret = env.DEVNET_X_CONSUMER_SECRET || derived(seed, 'x-consumer-secret', 50);
  if (!VALID.consumerKey.test(consumerKey)) throw new Error('DEVNET_X_CONSUMER_KEY must be 25 letters or digits');
  if (!VALID.consumerSecret.test(consumerSecret)) throw new Error('DEVNET_X_CONSUMER_SECRET must be 50 letters or digits');
  return { consumerKey, consumerSecret };
}

/** Keyed tags for the server's own tokens (access-token secrets, sessions, forms), keyed by the consumer secret. */
export class ServerKeys {
  constructor(consumerSecret) {
    this.key = createHash('sha256').update(`x-server-key|${consumerSecret}`).digest();
  }

  tag(purpose, value) {
    return createHmac('sha256', this.key).update(`${purpose}|${value}`).digest();
  }

  /** A tag as `length` alphanumerics (for token secrets). */
  alphanumericTag(purpose, value, length) {
    let counter = 0;
    return alphanumeric(length, () => this.tag(`${purpose}#${counter++}`, value));
  }

  /** A tag in base64url (for cookies and form fields). */
  urlTag(purpose, value) {
    return this.tag(purpose, value).toString('base64url');
  }
}
