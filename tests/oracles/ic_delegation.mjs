// A delegation chain made by @dfinity/identity from fixed seeds, and the envelope its
// DelegationIdentity makes for a request content given as CBOR hex.
//   node tests/oracles/ic_delegation.mjs <root seed hex> <session seed hex> <content cbor hex> [expiration ms]
//   -> {"chain": <DelegationChain.toJSON()>, "principal", "senderPubkey", "senderSig"}
import { Cbor } from '@dfinity/agent';
import { DelegationChain, DelegationIdentity, Ed25519KeyIdentity } from '@dfinity/identity';
import { Principal } from '@dfinity/principal';

const [rootSeed, sessionSeed, contentHex, expirationMs] = process.argv.slice(2);
const hex = (h) => Uint8Array.from(Buffer.from(h, 'hex'));
const toHex = (b) => Buffer.from(b).toString('hex');

const root = Ed25519KeyIdentity.fromSecretKey(hex(rootSeed));
const session = Ed25519KeyIdentity.fromSecretKey(hex(sessionSeed));
const chain = await DelegationChain.create(root, session.getPublicKey(), new Date(expirationMs ? Number(expirationMs) : Date.UTC(2100, 0, 1)), {
    targets: [Principal.fromText('bkyz2-fmaaa-aaaaa-qaaaq-cai')],
});
const identity = DelegationIdentity.fromDelegation(session, chain);
const content = Cbor.decode(hex(contentHex));
const request = await identity.transformRequest({ endpoint: 'call', request: {}, body: content });
process.stdout.write(JSON.stringify({
    chain: chain.toJSON(),
    principal: identity.getPrincipal().toText(),
    senderPubkey: toHex(request.body.sender_pubkey),
    senderSig: toHex(request.body.sender_sig),
}));
