// Principal texts by @dfinity/principal: for each hex argument the text of those bytes,
// and the self-authenticating principal of each DER key given after "--der".
//   node tests/oracles/ic_principal.mjs <hex>... [--der <hex>...]
//   -> {"texts": ["..."], "selfAuthenticating": ["..."]}
import { Principal } from '@dfinity/principal';

const args = process.argv.slice(2);
const split = args.indexOf('--der');
const raw = split < 0 ? args : args.slice(0, split);
const ders = split < 0 ? [] : args.slice(split + 1);
const hex = (h) => Uint8Array.from(Buffer.from(h, 'hex'));
process.stdout.write(JSON.stringify({
    texts: raw.map((h) => Principal.fromUint8Array(hex(h)).toText()),
    selfAuthenticating: ders.map((h) => Principal.selfAuthenticating(hex(h)).toText()),
}));
