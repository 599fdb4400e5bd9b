// Independent EVM reference for the C++ tests: reads one JSON request on stdin and answers
// with what ethers makes of it.
//
// Request:  { "transactions": ["0x<signed raw>", ...],
//             "abi": [{ "types": ["address", ...], "values": [...] }, ...],
//             "checksums": ["0x<address in any case>", ...],
//             "keys": ["0x<private key>", ...] }
// Answer:   { "transactions": [{ chainId, nonce, gasPrice, gasLimit, to, value, data, from,
//                                v, r, s, hash, type }],
//             "abi": ["0x<encoding>", ...], "checksums": [...], "keys": [<address>, ...] }
// Big integers are written as decimal strings. An entry ethers rejects becomes
// { "error": "<message>" }.
import { AbiCoder, Transaction, Wallet, getAddress } from 'ethers';

const readStdin = async () => {
    const chunks = [];
    for await (const chunk of process.stdin) chunks.push(chunk);
    return Buffer.concat(chunks).toString('utf8');
};

const guarded = (fn) => (input) => {
    try {
        return fn(input);
    } catch (error) {
        return { error: String(error.shortMessage ?? error.message ?? error) };
    }
};

const decodeTransaction = guarded((raw) => {
    const tx = Transaction.from(raw);
    return {
        type: tx.type,
        chainId: tx.chainId.toString(),
        nonce: tx.nonce.toString(),
        gasPrice: tx.gasPrice.toString(),
        gasLimit: tx.gasLimit.toString(),
        to: tx.to,
        value: tx.value.toString(),
        data: tx.data,
        from: tx.from,
        v: tx.signature.networkV.toString(),
        r: tx.signature.r,
        s: tx.signature.s,
        hash: tx.hash,
    };
});

const encodeAbi = guarded(({ types, values }) => AbiCoder.defaultAbiCoder().encode(types, values));
const checksum = guarded((address) => getAddress(address));
const keyAddress = guarded((key) => new Wallet(key).address);

const request = JSON.parse(await readStdin());
const answer = {
    transactions: (request.transactions ?? []).map(decodeTransaction),
    abi: (request.abi ?? []).map(encodeAbi),
    checksums: (request.checksums ?? []).map(checksum),
    keys: (request.keys ?? []).map(keyAddress),
};
process.stdout.write(JSON.stringify(answer));
