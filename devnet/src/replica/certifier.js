// Signs state trees the way the IC does: a BLS short signature over
// "\x0Dic-state-root" followed by the tree's root hash, by the root key directly
// or by a subnet key that the root key delegated to with a set of canister ranges.
import { concatBytes, utf8ToBytes } from '@noble/hashes/utils';
import { encode } from '../lib/cbor.js';
import { Principal } from '@dfinity/principal';
import { buildTree, leb128, pruneTree, reconstruct } from '../lib/hash_tree.js';
import { blsKeyFromSeed, subnetIdOf, ROOT_KEY_SEED, SUBNET_KEY_SEED } from '../lib/keys.js';

const STATE_ROOT_SEP = concatBytes(Uint8Array.of(13), utf8ToBytes('ic-state-root'));
const DELEGATION_REFRESH_MS = 10 * 60 * 1000;
const FORGER_KEY_SEED = 'norvane-devnet/forger-key/v1';
const STALE_FORGERY_NS = 10n * 60n * 1_000_000_000n;
// A subnet range that holds none of the devnet's canisters.
const FOREIGN_RANGES = [[Principal.fromHex('80000000002000000101'), Principal.fromHex('800000000020ffff0101')]];

/** Certificates forged on the fault switch's command; the replica forges the other two kinds (wrong request, wrong type). */
export const CERTIFICATE_FORGERIES = ['bad_signature', 'outside_ranges', 'stale_time'];

export function nowNanos() {
  return BigInt(Date.now()) * 1_000_000n;
}

export class Certifier {
  /**
   * @param {object} options
   * @param {boolean} options.delegation sign through a subnet delegation
   * @param {Array<[import('@dfinity/principal').Principal, import('@dfinity/principal').Principal]>} options.canisterRanges
   * @param {() => bigint} options.clock time written into certificates (nanoseconds)
   */
  constructor({ delegation = false, canisterRanges = [], clock = nowNanos } = {}) {
    this.rootKey = blsKeyFromSeed(ROOT_KEY_SEED);
    this.subnetKey = blsKeyFromSeed(SUBNET_KEY_SEED);
    this.subnetId = subnetIdOf(this.subnetKey.der);
    this.useDelegation = delegation;
    this.canisterRanges = canisterRanges;
    this.clock = clock;
    this.cachedDelegation = null;
  }

  get rootKeyDer() {
    return this.rootKey.der;
  }

  subnetEntries(canisterRanges = this.canisterRanges) {
    const ranges = encode(canisterRanges.map(([lo, hi]) => [lo.toUint8Array(), hi.toUint8Array()]));
    return [
      [
        'subnet',
        [
          [
            this.subnetId.toUint8Array(),
            [
              ['canister_ranges', ranges],
              ['public_key', this.subnetKey.der],
            ],
          ],
        ],
      ],
    ];
  }

  /** The root's certificate for the subnet: its key and canister ranges, pruned to them. */
  signDelegation(canisterRanges) {
    const subnet = this.subnetId.toUint8Array();
    const full = buildTree([...this.subnetEntries(canisterRanges), ['time', leb128(nowNanos())]]);
    const tree = pruneTree(full, [
      ['subnet', subnet, 'canister_ranges'],
      ['subnet', subnet, 'public_key'],
      ['time'],
    ]);
    const signature = this.rootKey.sign(concatBytes(STATE_ROOT_SEP, reconstruct(tree)));
    return { subnet_id: subnet, certificate: encode({ tree, signature }) };
  }

  delegation() {
    const fresh = this.cachedDelegation && Date.now() - this.cachedDelegation.at < DELEGATION_REFRESH_MS;
    if (!fresh) this.cachedDelegation = { at: Date.now(), value: this.signDelegation(this.canisterRanges) };
    return this.cachedDelegation.value;
  }

  /**
   * Returns the CBOR certificate of the state made of `entries` plus `time`,
   * pruned to `paths` (and `time`); all of it when `paths` is absent. `time`
   * in `entries` is ignored: the certificate carries the certifier's clock,
   * set back by `ageNs` for a stale certificate. `forgery` (one of
   * CERTIFICATE_FORGERIES) makes a certificate that a careful agent refuses.
   */
  certify(entries, { ageNs = 0n, paths, forgery } = {}) {
    const age = BigInt(ageNs) + (forgery === 'stale_time' ? STALE_FORGERY_NS : 0n);
    const time = this.clock() - age;
    const full = buildTree([...entries.filter(([l]) => l !== 'time'), ['time', leb128(time)]]);
    const tree = paths ? pruneTree(full, [...paths, ['time']]) : full;
    const delegated = this.useDelegation || forgery === 'outside_ranges';
    let key = delegated ? this.subnetKey : this.rootKey;
    if (forgery === 'bad_signature') key = blsKeyFromSeed(FORGER_KEY_SEED);
    const signature = key.sign(concatBytes(STATE_ROOT_SEP, reconstruct(tree)));
    const certificate = { tree, signature };
    if (forgery === 'outside_ranges') certificate.delegation = this.signDelegation(FOREIGN_RANGES);
    else if (delegated) certificate.delegation = this.delegation();
    return encode(certificate);
  }
}
