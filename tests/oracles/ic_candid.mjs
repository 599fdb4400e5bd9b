// Candid encodings by @dfinity/candid of a table of values, for the C++ codec to match
// byte for byte (tests/unit/ic/candid_oracle_test.cpp holds the same table).
//   node tests/oracles/ic_candid.mjs   -> {"<case>": "<hex>", ...}
import { IDL } from '@dfinity/candid';
import { Principal } from '@dfinity/principal';

const RewardRecord = IDL.Record({
    completeAt: IDL.Int,
    reward: IDL.Float64,
    assignedAt: IDL.Int,
    jobType: IDL.Text,
    jobID: IDL.Text,
    user_principal_id: IDL.Text,
    state: IDL.Text,
    target: IDL.Text,
});
const FileMeta = IDL.Record({
    name: IDL.Text,
    size: IDL.Nat64,
    content_type: IDL.Text,
    created_at: IDL.Nat64,
    modified_at: IDL.Nat64,
});
const History = IDL.Variant({ ok: IDL.Vec(RewardRecord), err: IDL.Text });
const UploadResult = IDL.Variant({ ok: IDL.Nat32, err: IDL.Text });
const TextResult = IDL.Variant({ ok: IDL.Text, err: IDL.Text });

const row = (i) => ({
    completeAt: 1718000000000000000n + BigInt(i),
    reward: 2.5,
    assignedAt: 1717999990000000000n,
    jobType: 'TWITTER_POST',
    jobID: `job-${i}`,
    user_principal_id: 'e73il-iz5tp-nkgt7-idxyw-ngkah-47bpv-qdase-pzde6-g6vwc-a3eql-jae',
    state: 'completed',
    target: 'https://x.com/someone/status/1',
});
const meta = {
    name: 'result.txt',
    size: 5n,
    content_type: 'text/plain',
    created_at: 1718000000000n,
    modified_at: 1718000000001n,
};
const bytes = (n) => Uint8Array.from({ length: n }, (_, i) => i);

const cases = {
    principal: [[IDL.Principal], [Principal.fromText('bkyz2-fmaaa-aaaaa-qaaaq-cai')]],
    ws_register_arg: [[IDL.Vec(IDL.Nat8)], [bytes(32)]],
    nat64_above_2_53: [[IDL.Nat64], [9007199254740993n]],
    nat64_max: [[IDL.Nat64], [2n ** 64n - 1n]],
    history_ok: [[History], [{ ok: [row(1), row(2)] }]],
    history_err: [[History], [{ err: 'not your history' }]],
    history_empty: [[History], [{ ok: [] }]],
    upload_args: [[FileMeta, IDL.Vec(IDL.Vec(IDL.Nat8))], [meta, [new TextEncoder().encode('hello')]]],
    upload_ok: [[UploadResult], [{ ok: 4294967295 }]],
    get_file_some: [[IDL.Opt(FileMeta)], [[meta]]],
    get_file_none: [[IDL.Opt(FileMeta)], [[]]],
    content_ok: [[TextResult], [{ ok: 'héllo ✓ 🚀' }]],
    numbers: [
        [IDL.Nat, IDL.Int, IDL.Int, IDL.Nat8, IDL.Nat16, IDL.Nat32, IDL.Int8, IDL.Int16, IDL.Int32,
            IDL.Int64, IDL.Float64, IDL.Float32, IDL.Bool, IDL.Null],
        [2n ** 100n, -(2n ** 70n), -129n, 255, 65535, 4294967295, -128, -32768, -2147483648,
            -(2n ** 63n), -1.5, 0.25, true, null],
    ],
    nested: [
        [IDL.Record({
            a: IDL.Vec(IDL.Text),
            b: IDL.Opt(IDL.Opt(IDL.Nat)),
            c: IDL.Variant({ x: IDL.Null, y: IDL.Record({ z: IDL.Int }) }),
        })],
        [{ a: ['one', ''], b: [[42n]], c: { y: { z: -7n } } }],
    ],
    tuple: [[IDL.Tuple(IDL.Nat, IDL.Text)], [[3n, 'three']]],
    shared_types: [[FileMeta, FileMeta], [meta, meta]],
};

const out = {};
for (const [name, [types, values]] of Object.entries(cases)) {
    out[name] = Buffer.from(IDL.encode(types, values)).toString('hex');
}
process.stdout.write(JSON.stringify(out));
