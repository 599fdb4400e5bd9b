// Request ids by @dfinity/agent's requestIdOf of CBOR-encoded request contents.
//   node tests/oracles/ic_request_id.mjs <cbor hex>...  -> ["<request id hex>", ...]
import { Cbor, requestIdOf } from '@dfinity/agent';

const ids = process.argv.slice(2).map((h) => {
    const content = Cbor.decode(Uint8Array.from(Buffer.from(h, 'hex')));
    return Buffer.from(requestIdOf(content)).toString('hex');
});
process.stdout.write(JSON.stringify(ids));
