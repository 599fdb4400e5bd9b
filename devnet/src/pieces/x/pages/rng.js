// Deterministic random numbers for the generated X world: xoshiro128** seeded
// from a SHA-256 of the seed parts, so the same seed and page always give the
// same content on every machine.
import { createHash } from 'node:crypto';

const rotl = (x, k) => ((x << k) | (x >>> (32 - k))) >>> 0;

export class Rng {
  constructor(...parts) {
    const digest = createHash('sha256').update(parts.map(String).join('\u0000')).digest();
    this.s = [0, 4, 8, 12].map((offset) => digest.readUInt32LE(offset));
    if (this.s.every((v) => v === 0)) this.s[0] = 1;
  }

  nextUint32() {
    const s = this.s;
    const result = Math.imul(rotl(Math.imul(s[1], 5) >>> 0, 7), 9) >>> 0;
    const t = (s[1] << 9) >>> 0;
    s[2] = (s[2] ^ s[0]) >>> 0;
    s[3] = (s[3] ^ s[1]) >>> 0;
    s[1] = (s[1] ^ s[2]) >>> 0;
    s[0] = (s[0] ^ s[3]) >>> 0;
    s[2] = (s[2] ^ t) >>> 0;
    s[3] = rotl(s[3], 11);
    return result;
  }

  /** A real number in [0, 1). */
  float() {
    return this.nextUint32() / 4294967296;
  }

  /** An integer in [min, max], both included. */
  int(min, max) {
    return min + Math.floor(this.float() * (max - min + 1));
  }

  chance(p) {
    return this.float() < p;
  }

  pick(list) {
    return list[Math.floor(this.float() * list.length)];
  }

  /** A decimal text of `count` digits without a leading zero. */
  digits(count) {
    let text = String(this.int(1, 9));
    for (let i = 1; i < count; i++) text += String(this.int(0, 9));
    return text;
  }

  /** Letters and digits, for opaque keys in media addresses. */
  key(length) {
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-';
    let text = '';
    for (let i = 0; i < length; i++) text += alphabet[this.int(0, alphabet.length - 1)];
    return text;
  }
}
