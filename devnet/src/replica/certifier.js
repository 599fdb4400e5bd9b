// Signs state trees the way the IC does: a BLS short signature over
// "\x0Dic-state-root" followed by the tree's root hash, by the root key directly
// or by a subnet key that the root key delegated to with a set of canister ranges.
import { concatBytes, utf8ToBytes } from '@noble/hashes/utils';
import { encode } from '../lib/cbor.js';
import { buildTree, leb128, reconstruct } from '../lib/hash_tree.js';
import { blsKeyFromSeed, subnetIdOf, ROOT_KEY_SEED, SUBNET_KEY_SEED } from '../lib/keys.js';

const STATE_ROOT_SEP = concatBytes(Uint8Array.of(13), utf8ToBytes('ic-state-root'));
const DELEGATION_REFRESH_MS = 10 * 60 * 1000;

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

  subnetEntries() {
    const ranges = encode(this.canisterRanges.map(([lo, hi]) => [lo.toUint8Array(), hi.toUint8Array()]));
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

  delegation() {
    const fresh = this.cachedDelegation && Date.now() - this.cachedDelegation.at < DELEGATION_REFRESH_MS;
    if (!fresh) {
      const tree = buildTree([...this.subnetEntries(), ['time', leb128(nowNanos())]]);
      const signature = this.rootKey.sign(concatBytes(STATE_ROOT_SEP, reconstruct(tree)));
      this.cachedDelegation = {
        at: Date.now(),
        value: {
          subnet_id: this.subnetId.toUint8Array(),
          certificate: encode({ tree, signature }),
        },
      };
    }
    return this.cachedDelegation.value;
  }

  /**
   * Returns the CBOR certificate of a tree made of `entries` plus `time`.
   * `time` in `entries` is ignored: the certificate carries the certifier's
   * clock, set back by `ageNs` for a stale certificate.
   */
  certify(entries, { ageNs = 0n } = {}) {
    const time = this.clock() - BigInt(ageNs);
    const tree = buildTree([...entries.filter(([l]) => l !== 'time'), ['time', leb128(time)]]);
    const key = this.useDelegation ? this.subnetKey : this.rootKey;
    const signature = key.sign(concatBytes(STATE_ROOT_SEP, reconstruct(tree)));
    const certificate = { tree, signature };
    if (this.useDelegation) certificate.delegation = this.delegation();
    return encode(certificate);
  }
}
