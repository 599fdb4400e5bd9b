// Independent reading of what the wallet side sent to the chain, for the C++ tests: reads
// one JSON request on stdin and answers with what ethers makes of it.
//
// Request:  { "abis": ["<path of a Solidity JSON ABI>", ...],
//             "transactions": ["0x<signed raw>", ...],
//             "keys": ["<private key hex>", ...],
//             "texts": ["<text>", ...] }
// Answer:   { "transactions": [{ chainId, nonce, gasPrice, gasLimit, to, value, from, v,
//                                type, function, args }],
//             "keys": ["<address, lowercase>", ...],
//             "hashes": ["0x<keccak256 of the UTF-8 text>", ...] }
// Big integers are decimal strings; addresses are lowercase. `function` is the name of the
// first interface whose function matches the call data, with its decoded `args`.
import fs from 'node:fs';
import { Interface, Transaction, Wallet, keccak256, toUtf8Bytes } from 'ethers';

const readStdin = async () => {
    const chunks = [];
    for await (const chunk of process.stdin) chunks.push(chunk);
    return Buffer.concat(chunks).toString('utf8');
};

// Decimal text for integers, lowercase for addresses, the rest as decoded.
const plain = (value, type) => {
    if (typeof value === 'bigint') return value.toString();
    if (type.startsWith('address')) return Array.isArray(value) ? value.map((a) => a.toLowerCase()) : value.toLowerCase();
    return value;
};

const request = JSON.parse(await readStdin());
const interfaces = (request.abis ?? []).map((file) => new Interface(JSON.parse(fs.readFileSync(file, 'utf8'))));

const decodeCall = (data) => {
    for (const iface of interfaces) {
        const parsed = iface.parseTransaction({ data });
        if (parsed) {
            const types = parsed.fragment.inputs.map((input) => input.type);
            return { function: parsed.name, args: parsed.args.toArray().map((value, i) => plain(value, types[i])) };
        }
    }
    return { function: null, args: [] };
};

const decodeTransaction = (raw) => {
    const tx = Transaction.from(raw);
    return {
        type: tx.type,
        chainId: tx.chainId.toString(),
        nonce: tx.nonce.toString(),
        gasPrice: tx.gasPrice.toString(),
        gasLimit: tx.gasLimit.toString(),
        to: tx.to.toLowerCase(),
        value: tx.value.toString(),
        from: tx.from.toLowerCase(),
        v: tx.signature.networkV.toString(),
        ...decodeCall(tx.data),
    };
};

process.stdout.write(JSON.stringify({
    transactions: (request.transactions ?? []).map(decodeTransaction),
    keys: (request.keys ?? []).map((key) => new Wallet(key.startsWith('0x') ? key : `0x${key}`).address.toLowerCase()),
    hashes: (request.texts ?? []).map((text) => keccak256(toUtf8Bytes(text))),
}));
