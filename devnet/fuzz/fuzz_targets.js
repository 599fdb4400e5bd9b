// Mutation fuzzing of the parsers of outside input: gateway frames and the
// replica's request envelopes. A target may accept an input or reject it with
// its own error type; any other exception is a finding.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CborError, decode } from '../src/lib/cbor.js';
import { FrameError, parseMessageFrame, parseRegistrationFrame, parseIncomingFrame } from '../src/gateway/frames.js';
import { RequestError, validateEnvelope } from '../src/replica/request_auth.js';

const CORPUS = path.join(path.dirname(fileURLToPath(import.meta.url)), 'corpus');

export function readCorpus(name) {
  const dir = path.join(CORPUS, name);
  return fs
    .readdirSync(dir)
    .sort()
    .map((f) => new Uint8Array(fs.readFileSync(path.join(dir, f))));
}

/** xorshift32: the same seed gives the same inputs on every machine. */
export function prng(seed) {
  let x = seed >>> 0 || 1;
  return (n) => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return n === undefined ? x : x % n;
  };
}

export function mutate(input, rand) {
  const bytes = Array.from(input);
  const rounds = 1 + rand(4);
  for (let r = 0; r < rounds; r++) {
    const at = bytes.length ? rand(bytes.length) : 0;
    switch (rand(6)) {
      case 0:
        if (bytes.length) bytes[at] ^= 1 << rand(8);
        break;
      case 1:
        bytes.length = at;
        break;
      case 2:
        bytes.splice(at, 0, rand(256));
        break;
      case 3:
        bytes.splice(at, 1 + rand(8));
        break;
      case 4:
        if (bytes.length) bytes[at] = [0x00, 0x17, 0x18, 0x1b, 0x1f, 0x5f, 0x7f, 0x9f, 0xbf, 0xd9, 0xf6, 0xff][rand(12)];
        break;
      default: {
        const from = rand(bytes.length + 1);
        bytes.splice(at, 0, ...bytes.slice(from, from + 1 + rand(16)));
      }
    }
  }
  return Uint8Array.from(bytes);
}

// The corpus envelopes expire at 1765000000 s; fuzzing just before that reaches the signature checks.
const CORPUS_NOW_NS = 1_764_999_900_000_000_000n;

export const targets = {
  frames: {
    corpus: 'frames',
    run(bytes) {
      for (const parse of [parseRegistrationFrame, parseMessageFrame, parseIncomingFrame]) {
        try {
          parse(bytes);
        } catch (e) {
          if (!(e instanceof FrameError)) throw e;
        }
      }
    },
  },
  envelopes: {
    corpus: 'envelopes',
    run(bytes) {
      let envelope;
      try {
        envelope = decode(bytes);
      } catch (e) {
        if (e instanceof CborError) return;
        throw e;
      }
      for (const kind of ['call', 'read_state']) {
        try {
          validateEnvelope(envelope, kind, CORPUS_NOW_NS);
        } catch (e) {
          if (!(e instanceof RequestError)) throw e;
        }
      }
    },
  },
};

/** Runs `iterations` mutated inputs through a target; returns the first finding or null. */
export function fuzz(name, { iterations = 10_000, seed = 1 } = {}) {
  const target = targets[name];
  const corpus = readCorpus(target.corpus);
  const rand = prng(seed);
  for (let i = 0; i < iterations; i++) {
    const input = mutate(corpus[rand(corpus.length)], rand);
    try {
      target.run(input);
    } catch (e) {
      return { input: Buffer.from(input).toString('hex'), error: e.stack || String(e) };
    }
  }
  return null;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [name = 'frames', iterations = '100000', seed = String(Date.now() & 0xffffffff)] = process.argv.slice(2);
  const finding = fuzz(name, { iterations: Number(iterations), seed: Number(seed) });
  if (finding) {
    process.stdout.write(`finding (seed ${seed}):\n${finding.input}\n${finding.error}\n`);
    process.exit(1);
  }
  process.stdout.write(`${name}: ${iterations} inputs, no finding (seed ${seed})\n`);
}
