// Small, strict CBOR codec (RFC 8949) for the data the IC HTTP interface and the
// WebSocket gateway exchange. Decoding rejects anything it does not understand
// with a CborError instead of guessing: truncated items, trailing bytes,
// indefinite lengths, unknown tags, floats, non-text map keys, duplicate keys,
// invalid UTF-8 and nesting deeper than a fixed bound.

export const SELF_DESCRIBE_TAG = 55799;
export const SELF_DESCRIBE_PREFIX = Uint8Array.of(0xd9, 0xd9, 0xf7);
const MAX_DEPTH = 64;
const utf8Decoder = new TextDecoder('utf-8', { fatal: true });
const utf8Encoder = new TextEncoder();

export class CborError extends Error {
  constructor(message) {
    super(message);
    this.name = 'CborError';
  }
}

const SHORTEST_LIMIT = { 24: 24n, 25: 0x100n, 26: 0x10000n, 27: 0x100000000n };

class Reader {
  constructor(bytes, { shortestIntegers = false } = {}) {
    this.bytes = bytes;
    this.shortestIntegers = shortestIntegers;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.pos = 0;
  }

  need(n) {
    if (this.pos + n > this.bytes.length) {
      throw new CborError(`truncated CBOR: needs ${n} more byte(s) at offset ${this.pos}`);
    }
  }

  byte() {
    this.need(1);
    return this.bytes[this.pos++];
  }

  // Returns the argument of a head as number when it is a safe integer, else bigint.
  argument(info) {
    if (info < 24) return info;
    switch (info) {
      case 24:
        return this.byte();
      case 25: {
        this.need(2);
        const v = this.view.getUint16(this.pos);
        this.pos += 2;
        return v;
      }
      case 26: {
        this.need(4);
        const v = this.view.getUint32(this.pos);
        this.pos += 4;
        return v;
      }
      case 27: {
        this.need(8);
        const v = this.view.getBigUint64(this.pos);
        this.pos += 8;
        return v <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(v) : v;
      }
      case 31:
        throw new CborError('indefinite-length items are not supported');
      default:
        throw new CborError(`reserved additional information ${info}`);
    }
  }

  length(info) {
    const n = this.argument(info);
    if (typeof n === 'bigint' || n > this.bytes.length - this.pos) {
      throw new CborError(`truncated CBOR: length ${n} exceeds the remaining input`);
    }
    return n;
  }

  // An integer's argument; with `shortestIntegers`, only in its shortest head.
  integer(info) {
    const n = this.argument(info);
    if (this.shortestIntegers && info >= 24 && BigInt(n) < SHORTEST_LIMIT[info]) {
      throw new CborError(`integer ${n} at offset ${this.pos} is not in its shortest encoding`);
    }
    return n;
  }

  item(depth) {
    if (depth > MAX_DEPTH) throw new CborError('CBOR nesting too deep');
    const head = this.byte();
    const major = head >> 5;
    const info = head & 0x1f;
    switch (major) {
      case 0:
        return this.integer(info);
      case 1: {
        const n = this.integer(info);
        return typeof n === 'bigint' ? -1n - n : n === Number.MAX_SAFE_INTEGER ? -1n - BigInt(n) : -1 - n;
      }
      case 2: {
        const n = this.length(info);
        const out = this.bytes.slice(this.pos, this.pos + n);
        this.pos += n;
        return out;
      }
      case 3: {
        const n = this.length(info);
        const raw = this.bytes.subarray(this.pos, this.pos + n);
        this.pos += n;
        try {
          return utf8Decoder.decode(raw);
        } catch {
          throw new CborError('text string is not valid UTF-8');
        }
      }
      case 4: {
        const n = this.length(info);
        const out = new Array(n);
        for (let i = 0; i < n; i++) out[i] = this.item(depth + 1);
        return out;
      }
      case 5: {
        const n = this.length(info);
        const out = Object.create(null);
        for (let i = 0; i < n; i++) {
          const key = this.item(depth + 1);
          if (typeof key !== 'string') throw new CborError('map keys must be text strings');
          if (Object.prototype.hasOwnProperty.call(out, key)) {
            throw new CborError(`duplicate map key "${key}"`);
          }
          out[key] = this.item(depth + 1);
        }
        return out;
      }
      case 6: {
        const tag = this.argument(info);
        if (tag !== SELF_DESCRIBE_TAG) throw new CborError(`unsupported CBOR tag ${tag}`);
        return this.item(depth + 1);
      }
      default:
        switch (info) {
          case 20:
            return false;
          case 21:
            return true;
          case 22:
            return null;
          case 23:
            return undefined;
          default:
            throw new CborError(`unsupported simple value or float (additional information ${info})`);
        }
    }
  }
}

/**
 * Decodes exactly one CBOR item; maps become null-prototype objects. With
 * `shortestIntegers`, an integer in a longer head than needed is refused.
 */
export function decode(input, { shortestIntegers = false } = {}) {
  if (!(input instanceof Uint8Array)) throw new CborError('CBOR input must be bytes');
  if (input.length === 0) throw new CborError('empty CBOR input');
  const reader = new Reader(input, { shortestIntegers });
  const value = reader.item(0);
  if (reader.pos !== input.length) {
    throw new CborError(`${input.length - reader.pos} trailing byte(s) after the CBOR item`);
  }
  return value;
}

class Writer {
  constructor() {
    this.chunks = [];
    this.size = 0;
  }

  push(bytes) {
    this.chunks.push(bytes);
    this.size += bytes.length;
  }

  head(major, value) {
    const v = BigInt(value);
    const m = major << 5;
    if (v < 24n) this.push(Uint8Array.of(m | Number(v)));
    else if (v < 0x100n) this.push(Uint8Array.of(m | 24, Number(v)));
    else if (v < 0x10000n) {
      const b = new Uint8Array(3);
      b[0] = m | 25;
      new DataView(b.buffer).setUint16(1, Number(v));
      this.push(b);
    } else if (v < 0x100000000n) {
      const b = new Uint8Array(5);
      b[0] = m | 26;
      new DataView(b.buffer).setUint32(1, Number(v));
      this.push(b);
    } else if (v < 0x10000000000000000n) {
      const b = new Uint8Array(9);
      b[0] = m | 27;
      new DataView(b.buffer).setBigUint64(1, v);
      this.push(b);
    } else {
      throw new CborError('integer does not fit in 64 bits');
    }
  }

  item(value) {
    if (value === null || value === undefined) {
      this.push(Uint8Array.of(0xf6));
    } else if (value === false) {
      this.push(Uint8Array.of(0xf4));
    } else if (value === true) {
      this.push(Uint8Array.of(0xf5));
    } else if (typeof value === 'number' || typeof value === 'bigint') {
      if (typeof value === 'number' && !Number.isSafeInteger(value)) {
        throw new CborError(`cannot encode non-integer number ${value}`);
      }
      const v = BigInt(value);
      if (v >= 0n) this.head(0, v);
      else this.head(1, -1n - v);
    } else if (typeof value === 'string') {
      const bytes = utf8Encoder.encode(value);
      this.head(3, bytes.length);
      this.push(bytes);
    } else if (value instanceof Uint8Array) {
      this.head(2, value.length);
      this.push(value);
    } else if (Array.isArray(value)) {
      this.head(4, value.length);
      for (const v of value) this.item(v);
    } else if (value instanceof Map) {
      this.head(5, value.size);
      for (const [k, v] of value) {
        if (typeof k !== 'string') throw new CborError('map keys must be text strings');
        this.item(k);
        this.item(v);
      }
    } else if (typeof value === 'object') {
      const entries = Object.entries(value).filter(([, v]) => v !== undefined);
      this.head(5, entries.length);
      for (const [k, v] of entries) {
        this.item(k);
        this.item(v);
      }
    } else {
      throw new CborError(`cannot encode value of type ${typeof value}`);
    }
  }

  bytes() {
    const out = new Uint8Array(this.size);
    let off = 0;
    for (const c of this.chunks) {
      out.set(c, off);
      off += c.length;
    }
    return out;
  }
}

/**
 * Encodes one value: definite lengths, shortest integer heads, map keys in
 * insertion order. With `selfDescribe` the item starts with tag 55799 (D9 D9 F7).
 */
export function encode(value, { selfDescribe = true } = {}) {
  const w = new Writer();
  if (selfDescribe) w.head(6, SELF_DESCRIBE_TAG);
  w.item(value);
  return w.bytes();
}
