// Certificates signed with @noble/curves as the IC signs them (BLS short signature over
// "\x0Dic-state-root" and the tree's root hash), good ones and faulty ones, for a call
// of the given request id to the given canister at the given time.
//   node tests/oracles/ic_certificates.mjs <now ms> <request id hex> <canister text>
//   -> {"rootKey": "<DER hex>", "certificates": {"<case>": "<CBOR hex>", ...}}
import { Cbor } from '@dfinity/agent';
import { Principal } from '@dfinity/principal';
import { bls12_381 as bls } from '@noble/curves/bls12-381';
import { sha256 } from '@noble/hashes/sha2';

const [nowText, requestIdHex, canisterText] = process.argv.slice(2);
const nowNs = BigInt(nowText) * 1_000_000n;
const requestId = Uint8Array.from(Buffer.from(requestIdHex, 'hex'));
const canister = Principal.fromText(canisterText);
const utf8 = (text) => new TextEncoder().encode(text);
const concat = (...parts) => Uint8Array.from(parts.flatMap((p) => [...p]));
const BLS_DER_PREFIX = Buffer.from(
    '308182301d060d2b0601040182dc7c0503010201060c2b0601040182dc7c05030201036100', 'hex');
const ORDER = bls.fields.Fr.ORDER;

function blsKey(seed) {
    const scalar = BigInt('0x' + Buffer.from(sha256(utf8(seed))).toString('hex')) % ORDER;
    const secret = Uint8Array.from(Buffer.from(scalar.toString(16).padStart(64, '0'), 'hex'));
    const publicKey = bls.shortSignatures.getPublicKey(secret).toBytes();
    return {
        der: concat(BLS_DER_PREFIX, publicKey),
        sign: (message) => bls.shortSignatures.Signature.toBytes(
            bls.shortSignatures.sign(bls.shortSignatures.hash(message), secret)),
    };
}

function leb(value) {
    const out = [];
    let rest = BigInt(value);
    do {
        let byte = Number(rest & 0x7fn);
        rest >>= 7n;
        if (rest !== 0n) byte |= 0x80;
        out.push(byte);
    } while (rest !== 0n);
    return Uint8Array.from(out);
}

// A tree from nested [label, subtree-or-leaf] lists; labels are sorted as the IC keeps them.
function tree(entries) {
    const nodes = [...entries]
        .map(([label, value]) => [typeof label === 'string' ? utf8(label) : label, value])
        .sort(([a], [b]) => Buffer.compare(Buffer.from(a), Buffer.from(b)))
        .map(([label, value]) => [2, label, value instanceof Uint8Array ? [3, value] : tree(value)]);
    if (nodes.length === 0) return [0];
    return nodes.reduce((left, right) => [1, left, right]);
}

const domain = (name) => concat([name.length], utf8(name));
function digest(t) {
    switch (t[0]) {
    case 0: return sha256(domain('ic-hashtree-empty'));
    case 1: return sha256(concat(domain('ic-hashtree-fork'), digest(t[1]), digest(t[2])));
    case 2: return sha256(concat(domain('ic-hashtree-labeled'), t[1], digest(t[2])));
    case 3: return sha256(concat(domain('ic-hashtree-leaf'), t[1]));
    default: return t[1];
    }
}

const stateRoot = (t) => concat(domain('ic-state-root'), digest(t));
function certificate(t, key, delegation) {
    return Cbor.encode({ tree: t, signature: key.sign(stateRoot(t)), ...(delegation && { delegation }) });
}

const root = blsKey('norvane-tests/root');
const subnet = blsKey('norvane-tests/subnet');
const stranger = blsKey('norvane-tests/stranger');
const subnetId = Principal.selfAuthenticating(subnet.der).toUint8Array();
const minute = 60_000_000_000n;

const replied = (reply, time = nowNs) => tree([
    ['request_status', [[requestId, [['reply', reply], ['status', utf8('replied')]]]]],
    ['time', leb(time)],
]);
const reply = Uint8Array.from(Buffer.from('4449444c0001710568656c6c6f', 'hex')); // ("hello")
const good = replied(reply);

function delegation({ ranges, key = root, nested = undefined, time = nowNs } = {}) {
    const t = tree([
        ['subnet', [[subnetId, [
            ['canister_ranges', Cbor.encode(ranges.map(([lo, hi]) => [lo.toUint8Array(), hi.toUint8Array()]))],
            ['public_key', subnet.der],
        ]]]],
        ['time', leb(time)],
    ]);
    return { subnet_id: subnetId, certificate: certificate(t, key, nested) };
}
const covering = [[Principal.fromText('rwlgt-iiaaa-aaaaa-aaaaa-cai'), Principal.fromText('ryjl3-tyaaa-aaaaa-aaaba-cai')],
    [canister, canister]];
const elsewhere = [[Principal.fromText('rwlgt-iiaaa-aaaaa-aaaaa-cai'), Principal.fromText('rrkah-fqaaa-aaaaa-aaaaq-cai')]];

const tampered = Cbor.decode(certificate(good, root));
tampered.tree = replied(Uint8Array.from(Buffer.from('4449444c000171056576696c21', 'hex')));

const certificates = {
    direct: certificate(good, root),
    rejected: certificate(tree([
        ['request_status', [[requestId, [
            ['error_code', utf8('IC0406')],
            ['reject_code', leb(4)],
            ['reject_message', utf8('nope')],
            ['status', utf8('rejected')],
        ]]]],
        ['time', leb(nowNs)],
    ]), root),
    processing: certificate(tree([
        ['request_status', [[requestId, [['status', utf8('processing')]]]]],
        ['time', leb(nowNs)],
    ]), root),
    stale: certificate(replied(reply, nowNs - 10n * minute), root),
    future: certificate(replied(reply, nowNs + 10n * minute), root),
    no_time: certificate(tree([['request_status', [[requestId, [['status', utf8('replied')]]]]]]), root),
    wrong_key: certificate(good, stranger),
    tampered: Cbor.encode(tampered),
    delegated: certificate(good, subnet, delegation({ ranges: covering })),
    delegated_old_delegation: certificate(good, subnet, delegation({ ranges: covering, time: nowNs - 60n * 24n * 60n * minute })),
    delegated_out_of_range: certificate(good, subnet, delegation({ ranges: elsewhere })),
    delegated_wrong_root: certificate(good, subnet, delegation({ ranges: covering, key: stranger })),
    delegated_nested: certificate(good, subnet, delegation({ ranges: covering, nested: delegation({ ranges: covering }) })),
    subnet_key_without_delegation: certificate(good, subnet),
};

const hex = (bytes) => Buffer.from(bytes).toString('hex');
process.stdout.write(JSON.stringify({
    rootKey: hex(root.der),
    certificates: Object.fromEntries(Object.entries(certificates).map(([k, v]) => [k, hex(v)])),
}));
