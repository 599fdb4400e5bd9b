// OAuth 1.0a signatures as the node client makes them. This differs from
// RFC 5849: ! * ' ( ) stay unencoded, a parameter name met twice keeps its last
// value, and the request token step carries an empty "oauth_token".
import { createHmac, timingSafeEqual } from 'node:crypto';

const UNRESERVED = /^[A-Za-z0-9\-_.!~*'()]$/;

/** Percent-encoding of the client: UTF-8 bytes as %XX (upper case) except the unreserved set. */
export function percentEncode(text) {
  let out = '';
  for (const byte of Buffer.from(String(text), 'utf8')) {
    const ch = String.fromCharCode(byte);
    out += byte < 0x80 && UNRESERVED.test(ch) ? ch : `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return out;
}

export class OAuthFormatError extends Error {}

/** Decodes %XX sequences (UTF-8); '+' stays as it is. */
export function percentDecode(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    throw new OAuthFormatError('bad percent-encoding');
  }
}

const HEADER_ENTRY = /\s*([A-Za-z0-9_.~-]+)="([^"]*)"\s*(?:,|$)/y;

/** The entries of an "OAuth k="v", ..." header, values decoded, in header order. */
export function parseAuthorizationHeader(value) {
  if (typeof value !== 'string' || !/^OAuth\s/i.test(value)) throw new OAuthFormatError('not an OAuth Authorization header');
  const text = value.replace(/^OAuth\s+/i, '');
  if (text.length > 8192) throw new OAuthFormatError('Authorization header too long');
  const entries = [];
  const seen = new Set();
  HEADER_ENTRY.lastIndex = 0;
  while (HEADER_ENTRY.lastIndex < text.length) {
    const start = HEADER_ENTRY.lastIndex;
    const match = HEADER_ENTRY.exec(text);
    if (!match || match.index !== start) throw new OAuthFormatError('malformed Authorization header');
    const [, key, raw] = match;
    if (seen.has(key)) throw new OAuthFormatError(`parameter ${key} given twice`);
    seen.add(key);
    entries.push([key, percentDecode(raw)]);
    if (!match[0].trimEnd().endsWith(',') && HEADER_ENTRY.lastIndex < text.length) throw new OAuthFormatError('malformed Authorization header');
  }
  if (!entries.length) throw new OAuthFormatError('empty Authorization header');
  return entries;
}

/** Query parameters of a raw query text, each decoded once, in order. */
export function parseQuery(query) {
  if (!query) return [];
  return query
    .split('&')
    .filter((part) => part !== '')
    .map((part) => {
      const at = part.indexOf('=');
      return at < 0 ? [percentDecode(part), ''] : [percentDecode(part.slice(0, at)), percentDecode(part.slice(at + 1))];
    });
}

/**
 * The signature base string: method, base address and the sorted parameter
 * text, each encoded. `params` are the OAuth parameters without the
 * signature, `query` the decoded query parameters of the address.
 */
export function signatureBaseString(method, baseUrl, params, query) {
  const map = new Map();
  for (const [key, value] of [...params, ...query]) map.set(percentEncode(key), percentEncode(value));
  const text = [...map.keys()]
    .sort()
    .map((key) => `${key}=${map.get(key)}`)
    .join('&');
  return `${method.toUpperCase()}&${percentEncode(baseUrl)}&${percentEncode(text)}`;
}

export function signingKey(consumerSecret, tokenSecret) {
  return `${percentEncode(consumerSecret)}&${percentEncode(tokenSecret ?? '')}`;
}

export function hmacSha1Base64(key, text) {
  return createHmac('sha1', Buffer.from(key, 'utf8')).update(Buffer.from(text, 'utf8')).digest('base64');
}

export function sameSignature(given, expected) {
  const a = Buffer.from(given, 'utf8');
  const b = Buffer.from(expected, 'utf8');
  return a.length === b.length && timingSafeEqual(a, b);
}
