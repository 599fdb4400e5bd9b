// Deterministic keys of the local network. Every key derives from a fixed,
// public seed text: these keys protect nothing and exist so that the client's
// deployment file (its IC root key) stays the same across devnet runs.
import { bls12_381 } from '@noble/curves/bls12-381';
import { sha256 } from '@noble/hashes/sha2';
import { bytesToHex, concatBytes, hexToBytes, utf8ToBytes } from '@noble/hashes/utils';
import { Principal } from '@dfinity/principal';

export const BLS_DER_PREFIX = hexToBytes(
  '308182301d060d2b0601040182dc7c0503010201060c2b0601040182dc7c05030201036100',
);

const CURVE_ORDER = bls12_381.fields.Fr.ORDER;

/** A BLS12-381 key for short signatures (signature in G1, key in G2). */
export function blsKeyFromSeed(seedText) {
  // Reduce a 512-bit digest modulo the group order: uniform and never zero in practice.
  const wide = concatBytes(sha256(utf8ToBytes(`${seedText}/0`)), sha256(utf8ToBytes(`${seedText}/1`)));
  let scalar = BigInt(`0x${bytesToHex(wide)}`) % CURVE_ORDER;
  if (scalar === 0n) scalar = 1n;
  const secret = hexToBytes(scalar.toString(16).padStart(64, '0'));
  const publicKey = bls12_381.getPublicKeyForShortSignatures(secret);
  return {
    secret,
    publicKey,
    der: concatBytes(BLS_DER_PREFIX, publicKey),
    sign: (message) => bls12_381.signShortSignature(message, secret),
  };
}

/** The subnet id of a subnet key, as the IC forms it: self-authenticating principal of the DER key. */
export function subnetIdOf(derKey) {
  return Principal.selfAuthenticating(derKey);
}

export const ROOT_KEY_SEED = 'norvane-devnet/root-key/v1';
export const SUBNET_KEY_SEED = 'norvane-devnet/subnet-key/v1';
