// A delegation chain made by @dfinity/identity: the key of <root seed> delegates to the
// DER public key given, until the expiration, for the node canister.
//   node tests/oracles/identity_delegation.mjs <root seed hex> <delegated DER public key hex> <expiration ms> <target canister>
//   -> {"chain": <DelegationChain.toJSON()>, "principal": <the root key's principal>}
import { DelegationChain, Ed25519KeyIdentity, Ed25519PublicKey } from '@dfinity/identity';
import { Principal } from '@dfinity/principal';

const [rootSeed, delegatedDerHex, expirationMs, target] = process.argv.slice(2);
const hex = (h) => Uint8Array.from(Buffer.from(h, 'hex'));

const root = Ed25519KeyIdentity.fromSecretKey(hex(rootSeed));
const delegated = Ed25519PublicKey.fromDer(hex(delegatedDerHex));
const chain = await DelegationChain.create(root, delegated, new Date(Number(expirationMs)), {
    targets: [Principal.fromText(target)],
});
process.stdout.write(JSON.stringify({
    chain: chain.toJSON(),
    principal: root.getPrincipal().toText(),
}));
