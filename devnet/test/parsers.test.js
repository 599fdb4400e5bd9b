import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as agentCbor from '@dfinity/agent';
import { CborError, decode, encode } from '../src/lib/cbor.js';
import { FrameError, parseIncomingFrame, parseMessageFrame, parseRegistrationFrame } from '../src/gateway/frames.js';
import { RequestError, validateEnvelope } from '../src/replica/request_auth.js';
import { fuzz, readCorpus } from '../fuzz/fuzz_targets.js';

const hex = (h) => Uint8Array.from(Buffer.from(h.replace(/\s/g, ''), 'hex'));

test('CBOR agrees with the agent library both ways', () => {
  const value = { a: 1, big: 2n ** 64n - 1n, neg: -(2n ** 63n), text: 'ü€', bytes: Uint8Array.of(1, 2), list: [null, true, false, [0, -1]] };
  const ours = encode(value);
  assert.deepEqual(ours.subarray(0, 3), Uint8Array.of(0xd9, 0xd9, 0xf7));
  const back = agentCbor.Cbor.decode(ours);
  assert.equal(back.big, 2n ** 64n - 1n);
  assert.equal(back.text, 'ü€');
  const theirs = agentCbor.Cbor.encode(value);
  assert.deepEqual({ ...decode(theirs) }, { ...value });
  // Shortest integer heads, as the node client writes them.
  assert.deepEqual(encode(23, { selfDescribe: false }), Uint8Array.of(0x17));
  assert.deepEqual(encode(24, { selfDescribe: false }), Uint8Array.of(0x18, 0x18));
  assert.deepEqual(encode(2n ** 32n, { selfDescribe: false }), hex('1b 0000000100000000'));
  assert.equal(decode(hex('1b 0020000000000000')), 2n ** 53n, 'integers past 2^53 stay exact');
});

test('CBOR rejects what it does not understand, with a reason', () => {
  const cases = [
    ['', /empty/],
    ['58 05 0102', /truncated/],
    ['01 02', /trailing/],
    ['9f 01 ff', /indefinite/],
    ['c1 01', /unsupported CBOR tag 1/],
    ['f9 3c00', /float/],
    ['a2 6161 01 6161 02', /duplicate map key "a"/],
    ['a1 01 02', /map keys must be text/],
    ['62 c328', /UTF-8/],
    ['1c', /reserved/],
    ['81'.repeat(100) + '01', /too deep/],
  ];
  for (const [input, reason] of cases) {
    assert.throws(() => decode(hex(input)), (e) => e instanceof CborError && reason.test(e.message), input);
  }
  // Frames of clients take integers only in their shortest head; the replica's envelopes are not held to it.
  for (const input of ['18 17', '19 00ff', '1a 0000ffff', '1b 00000000ffffffff', '38 00', 'a1 6161 19 0001']) {
    assert.throws(() => decode(hex(input), { shortestIntegers: true }), /not in its shortest encoding/, input);
    assert.doesNotThrow(() => decode(hex(input)), input);
  }
  for (const input of ['17', '18 18', '19 0100', '1a 00010000', '1b 0000000100000000', '38 18']) {
    assert.doesNotThrow(() => decode(hex(input), { shortestIntegers: true }), input);
  }
});

test('frames parse as the node client writes them, and name what is wrong otherwise', () => {
  const [incoming, message, messageNullNode, registration] = readCorpus('frames');
  const reg = parseRegistrationFrame(registration);
  assert.equal(reg.clientId, 2n ** 53n + 1n);
  assert.equal(reg.canisterId, 'bd3sg-teaaa-aaaaa-qaaba-cai');
  const msg = parseMessageFrame(message);
  assert.deepEqual([msg.sequenceNum, msg.message.text, msg.message.data, msg.message.nodeClientId], [3n, 'TWITTER_SCRAPE_RESULT', '12', 8n]);
  assert.equal(parseMessageFrame(messageNullNode).message.nodeClientId, null);
  assert.equal(parseIncomingFrame(incoming).sequenceNum, 0n);

  const cases = [
    [encode([1, 2]), parseMessageFrame, /must be a CBOR map/],
    [encode({ val: 'text', sig: new Uint8Array(64) }), parseMessageFrame, /"val" as a byte string/],
    [encode({ val: encode({}), sig: new Uint8Array(63) }), parseMessageFrame, /"sig" must be 64 bytes/],
    [encode({ val: encode({ client_id: 1, sequence_num: 0, timestamp: 1, message: encode({}) }), sig: new Uint8Array(64) }), parseMessageFrame, /application message needs "text"/],
    [encode({ val: encode({ message: encode({}) }), sig: new Uint8Array(64) }), parseMessageFrame, /message content needs "client_id"/],
    [encode({ val: encode({ client_id: -1, message: encode({ text: 't', data: 'd', user_principal_id: 'aaaaa-aa' }) }), sig: new Uint8Array(64) }), parseMessageFrame, /"client_id" is out of range/],
    [encode({ client_canister_id: encode({ client_id: 1, canister_id: 'nope', user_principal_id: 'aaaaa-aa' }), sig: new Uint8Array(64) }), parseRegistrationFrame, /not a principal/],
    [Uint8Array.of(0xa1, 0x63, 0x76, 0x61), parseMessageFrame, /not valid CBOR/],
  ];
  for (const [bytes, parse, reason] of cases) {
    assert.throws(() => parse(bytes), (e) => e instanceof FrameError && reason.test(e.message), reason.source);
  }
});

test('the envelope corpus reaches the signature checks', () => {
  const [call, delegated, readState] = readCorpus('envelopes');
  const now = 1_764_999_900_000_000_000n;
  assert.equal(validateEnvelope(decode(call), 'call', now).content.method_name, 'whoami');
  assert.throws(() => validateEnvelope(decode(delegated), 'call', now), (e) => e instanceof RequestError && /Invalid delegation/.test(e.message));
  assert.ok(validateEnvelope(decode(readState), 'read_state', now).sender.isAnonymous());
});

test('mutated frames and envelopes never escape their parsers\' own errors', () => {
  for (const target of ['frames', 'envelopes']) {
    for (const seed of [11, 12]) {
      assert.equal(fuzz(target, { iterations: 4000, seed }), null, `${target} seed ${seed}`);
    }
  }
});
