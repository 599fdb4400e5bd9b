// Makes a fresh Ed25519 principal known to the devnet's node canister (by calling its
// `whoami` with the official agent) and prints the principal's text.
// Usage: node network_known_principal.mjs <replica url> <node canister id>
import { Actor, HttpAgent } from '@dfinity/agent';
import { Ed25519KeyIdentity } from '@dfinity/identity';

const [host, canisterId] = process.argv.slice(2);
if (!host || !canisterId) {
  process.stderr.write('usage: network_known_principal.mjs <replica url> <node canister id>\n');
  process.exit(2);
}
const identity = Ed25519KeyIdentity.generate();
const agent = await HttpAgent.create({ host, identity, shouldFetchRootKey: true });
const idlFactory = ({ IDL }) => IDL.Service({ whoami: IDL.Func([], [IDL.Principal], []) });
const actor = Actor.createActor(idlFactory, { agent, canisterId });
const caller = await actor.whoami();
if (caller.toText() !== identity.getPrincipal().toText()) {
  process.stderr.write(`whoami answered ${caller.toText()}\n`);
  process.exit(1);
}
process.stdout.write(`${caller.toText()}\n`);
