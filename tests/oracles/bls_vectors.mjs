// Generates the BLS12-381 oracle vectors the C++ verifier is checked against:
// IC-style short signatures (signature in G1, key in G2, DST
// BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_) with random keys, their mutations with
// @noble/curves' own verdict, hashes to G1, pairing values, and points on the curves
// outside the prime-order subgroups.
//
//   node tests/oracles/bls_vectors.mjs > tests/unit/bls/fixtures/bls_vectors.json
import { bls12_381 as bls } from '@noble/curves/bls12-381';
import { expand_message_xmd } from '@noble/curves/abstract/hash-to-curve';
import { bytesToHex, hexToBytes, randomBytes } from '@noble/curves/utils';
import { sha256 } from '@noble/hashes/sha2';

const short = bls.shortSignatures;
const { Fp, Fp2 } = bls.fields;
const P = Fp.ORDER;
const HALF = (P - 1n) / 2n;

const verdict = (signature, message, publicKey) => {
    try {
        return short.verify(signature, message, publicKey);
    } catch {
        return false;
    }
};

const utf8 = (text) => new TextEncoder().encode(text);
const concat = (...parts) => {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let offset = 0;
    for (const part of parts) {
        out.set(part, offset);
        offset += part.length;
    }
    return out;
};
const flipBit = (bytes, bit) => {
    const out = Uint8Array.from(bytes);
    out[bit >> 3] ^= 0x80 >> (bit & 7);
    return out;
};
const randomInt = (bound) => randomBytes(4).reduce((n, b) => n * 256 + b, 0) % bound;
const fpBytes = (value) => hexToBytes(value.toString(16).padStart(96, '0'));

// Messages of the kinds the agent signs, and edge lengths.
const messages = [
    new Uint8Array(0),
    utf8('abc'),
    concat(utf8('\x0dic-state-root'), randomBytes(32)),
    concat(utf8('\x0dic-state-root'), randomBytes(32)),
    randomBytes(1),
    randomBytes(63),
    randomBytes(64),
    randomBytes(65),
    randomBytes(200),
    randomBytes(1000),
    concat(utf8('\x0dic-state-root'), randomBytes(32)),
    randomBytes(17),
];

const keys = messages.map(() => bls.utils.randomSecretKey());
const publicKeys = keys.map((sk) => short.getPublicKey(sk).toBytes());

const signatures = [];
const rejected = [];
messages.forEach((message, i) => {
    const signature = short.Signature.toBytes(short.sign(short.hash(message), keys[i]));
    const publicKey = publicKeys[i];
    signatures.push({
        publicKey: bytesToHex(publicKey),
        message: bytesToHex(message),
        signature: bytesToHex(signature),
        valid: verdict(signature, short.hash(message), publicKey),
    });
    const variant = (kind, sig, msg, pk) =>
        rejected.push({
            kind,
            publicKey: bytesToHex(pk),
            message: bytesToHex(msg),
            signature: bytesToHex(sig),
            valid: verdict(sig, short.hash(msg), pk),
        });
    // A flipped bit in the x coordinate, in the sign flag, and in the key.
    variant('signature bit flipped', flipBit(signature, 3 + randomInt(381)), message, publicKey);
    variant('signature sign flag flipped', flipBit(signature, 2), message, publicKey);
    variant('key bit flipped', signature, message, flipBit(publicKey, 3 + randomInt(765)));
    variant('wrong message', signature, concat(message, new Uint8Array([0])), publicKey);
    if (message.length > 0) {
        variant('message bit flipped', signature, flipBit(message, randomInt(message.length * 8)),
            publicKey);
    }
    variant('wrong key', signature, message, publicKeys[(i + 1) % publicKeys.length]);
});

// Points on E and E' outside G1 and G2: random x with a square right-hand side, not
// multiplied by the cofactor.
const g1Outside = [];
while (g1Outside.length < 4) {
    const x = Fp.create(BigInt('0x' + bytesToHex(randomBytes(48))));
    const rhs = Fp.add(Fp.mul(Fp.sqr(x), x), 4n);
    let y;
    try {
        y = Fp.sqrt(rhs);
    } catch {
        continue;
    }
    const bytes = fpBytes(x);
    bytes[0] |= 0x80 | (y > HALF ? 0x20 : 0);
    const point = bls.G1.Point.fromAffine({ x, y });
    if (point.isTorsionFree()) continue;
    g1Outside.push(bytesToHex(bytes));
}
const fp2Largest = (y) => (y.c1 !== 0n ? y.c1 > HALF : y.c0 > HALF);
const g2Outside = [];
while (g2Outside.length < 4) {
    const x = Fp2.fromBigTuple([
        Fp.create(BigInt('0x' + bytesToHex(randomBytes(48)))),
        Fp.create(BigInt('0x' + bytesToHex(randomBytes(48)))),
    ]);
    const rhs = Fp2.add(Fp2.mul(Fp2.sqr(x), x), Fp2.fromBigTuple([4n, 4n]));
    let y;
    try {
        y = Fp2.sqrt(rhs);
    } catch {
        continue;
    }
    const point = bls.G2.Point.fromAffine({ x, y });
    if (point.isTorsionFree()) continue;
    const bytes = concat(fpBytes(x.c1), fpBytes(x.c0));
    bytes[0] |= 0x80 | (fp2Largest(y) ? 0x20 : 0);
    g2Outside.push(bytesToHex(bytes));
}

// Hashes to G1 under the IC's DST.
const hashes = messages.slice(0, 6).map((message) => ({
    message: bytesToHex(message),
    point: bytesToHex(short.hash(message).toBytes()),
}));

// expand_message_xmd with a short DST and with one over 255 bytes (hashed first).
const expansions = [
    { dst: utf8('QUUX-V01-CS02-with-expander-SHA256-128'), message: utf8('abc'), length: 32 },
    { dst: randomBytes(300), message: randomBytes(40), length: 128 },
    { dst: randomBytes(255), message: new Uint8Array(0), length: 200 },
].map(({ dst, message, length }) => ({
    dst: bytesToHex(dst),
    message: bytesToHex(message),
    length,
    output: bytesToHex(expand_message_xmd(message, dst, length, sha256)),
}));

// Pairing values of random multiples of the generators. @noble/curves' final exponentiation
// yields the cube of f^((p^12 - 1) / r), the same normalisation as the verifier.
const fp12Coefficients = (f) =>
    [f.c0, f.c1].flatMap((f6) =>
        [f6.c0, f6.c1, f6.c2].flatMap((f2) => [f2.c0, f2.c1].map((v) => v.toString(16).padStart(96, '0'))));
const pairings = [];
for (let i = 0; i < 3; i++) {
    const a = bls.G1.Point.Fn.fromBytes(bls.utils.randomSecretKey());
    const b = bls.G2.Point.Fn.fromBytes(bls.utils.randomSecretKey());
    const p = bls.G1.Point.BASE.multiply(a);
    const q = bls.G2.Point.BASE.multiply(b);
    pairings.push({
        p: bytesToHex(p.toBytes()),
        q: bytesToHex(q.toBytes()),
        value: fp12Coefficients(bls.pairing(p, q)),
    });
}

process.stdout.write(
    JSON.stringify(
        {
            source: '@noble/curves 1.9.7 bls12_381, generated by tests/oracles/bls_vectors.mjs',
            signatures,
            rejected,
            g1OutsideSubgroup: g1Outside,
            g2OutsideSubgroup: g2Outside,
            hashes,
            expansions,
            pairings,
        },
        null,
        1,
    ) + '\n',
);
