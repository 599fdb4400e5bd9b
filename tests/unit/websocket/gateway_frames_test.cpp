// The gateway frames byte for byte: the self-describe tag on every nested encoding,
// the key order, the shortest integer heads, "node_client_id" 0 or null; and the
// incoming path: frames taken only in sequence, the ",}" tolerance, malformed frames
// dropped or reported without touching the rest.
#include "core/network/websocket/gateway_frames.h"
#include "core/network/websocket/incoming_frame_reader.h"

#include "ic/cbor/cbor_decoder.h"
#include "ic/cbor/cbor_encoder.h"

#include <QJsonDocument>
#include <QTest>

// QTest::addColumn and QFETCH carry values by meta type, so these two must be declared before the
// tables below can use them as columns.
Q_DECLARE_METATYPE(std::optional<ic::BigInt>)
Q_DECLARE_METATYPE(ic::cbor::Value)

using namespace norvane;
using ic::cbor::Map;
using ic::cbor::Value;

namespace {

// Hex written with spaces for readability.
QByteArray hex(const char* spaced) {
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// A frame as the gateway sends it.
QByteArray incomingFrame(const Value& sequenceNum, const Value& data) {
    // A frame is built from the inside out: the message is encoded to bytes, the content holds
    // those bytes as a byte string, and the outer map holds the encoded content in the same way.
    // The reader therefore has to decode three times.
    const QByteArray message =
        ic::cbor::encode(Value(Map{{Value(u"text"), Value(u"MESSAGE")},
                                   {Value(u"data"), data},
                                   {Value(u"user_principal_id"), Value(u"p")},
                                   {Value(u"node_client_id"), Value()}}));
    // The sequence number is taken as a Value so that a test may pass something other than an
    // unsigned integer; the data is taken so for the same reason.
    const QByteArray content = ic::cbor::encode(Value(Map{{Value(u"client_id"), Value(quint64{7})},
                                                          {Value(u"sequence_num"), sequenceNum},
                                                          {Value(u"timestamp"), Value(quint64{1})},
                                                          {Value(u"message"), Value(message)}}));
    return ic::cbor::encode(
        Value(Map{{Value(u"key"), Value(u"7_00000000000000000000")}, {Value(u"val"), content}}));
}

// Shorthand for the usual case, an unsigned sequence number and text data.
QByteArray incomingFrame(quint64 sequenceNum, const QString& data) {
    return incomingFrame(Value(sequenceNum), Value(data));
}

} // namespace

// The first half compares encoder output with bytes written out by hand, so a changed key order or
// integer width shows up. The second half feeds built frames to a fresh IncomingFrameReader per
// test or row, because the reader keeps the next expected number between calls.
class GatewayFramesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // How to read the bytes: d9d9f7 is the self-describe tag, a3 a map of three pairs, 69 a text
    // of 9 bytes ("client_id"), 6b one of 11 and 71 one of 17. The order of the keys is part of
    // the check.
    void registrationContentBytes() {
        QCOMPARE(gateway::encodeRegistrationContent(1, u"ab"_qs, u"cd"_qs),
                 hex("d9d9f7 a3"
                     " 69 636c69656e745f6964 01"
                     " 6b 63616e69737465725f6964 62 6162"
                     " 71 757365725f7072696e636970616c5f6964 62 6364"));
    }

    void clientIdsTakeTheShortestHead_data() {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("0") << u"0"_qs << hex("00");
        // 23 is the last value that fits in the first byte (17). From 24 on, 18 announces one more
        // byte, 19 two, 1a four and 1b eight, and the rows sit on or next to these limits.
        QTest::newRow("23") << u"23"_qs << hex("17");
        QTest::newRow("24") << u"24"_qs << hex("18 18");
        QTest::newRow("255") << u"255"_qs << hex("18 ff");
        QTest::newRow("256") << u"256"_qs << hex("19 0100");
        QTest::newRow("65536") << u"65536"_qs << hex("1a 00010000");
        QTest::newRow("2^32") << u"4294967296"_qs << hex("1b 0000000100000000");
        // 2^53+1 has no exact double, so an id that passed through floating point would end in 0
        // instead of 1.
        QTest::newRow("2^53+1") << u"9007199254740993"_qs << hex("1b 0020000000000001");
        // The largest value a plain CBOR unsigned integer can hold; one more would need another
        // encoding.
        QTest::newRow("2^64-1") << u"18446744073709551615"_qs << hex("1b ffffffffffffffff");
    }
    void clientIdsTakeTheShortestHead() {
        QFETCH(QString, clientId);
        QFETCH(QByteArray, head);
        const ic::BigInt id = ic::bigIntFromDecimal(clientId, u"client id");
        // The id sits in the middle of the map, between its key and "canister_id", so a head of
        // the wrong length would also shift all the bytes after it.
        const QByteArray expected =
            hex("d9d9f7 a3 69 636c69656e745f6964") + head +
            hex("6b 63616e69737465725f6964 61 63 71 757365725f7072696e636970616c5f6964 61 75");
        QCOMPARE(gateway::encodeRegistrationContent(id, u"c"_qs, u"u"_qs), expected);
        // The same head in a message content.
        const QByteArray content = gateway::encodeMessageContent(id, 0, 0, {});
        // 3 bytes of tag, 1 of map head and 10 of key ("client_id" with its length byte) come
        // before the id. The map head is a4 here because a message content has four pairs.
        QCOMPARE(content.left(3 + 1 + 10 + head.size()),
                 hex("d9d9f7 a4 69 636c69656e745f6964") + head);
    }

    void applicationMessageBytes_data() {
        QTest::addColumn<std::optional<ic::BigInt>>("nodeClientId");
        QTest::addColumn<QByteArray>("last");
        // An optional holding 0 and an empty optional must encode differently: 00 is the number,
        // f6 is null. 300 is 0x012c and so takes the two-byte head 19.
        QTest::newRow("0 when none is passed") << std::optional<ic::BigInt>(0) << hex("00");
        QTest::newRow("null when absent") << std::optional<ic::BigInt>() << hex("f6");
        QTest::newRow("a client id") << std::optional<ic::BigInt>(300) << hex("19 012c");
    }
    void applicationMessageBytes() {
        QFETCH(std::optional<ic::BigInt>, nodeClientId);
        QFETCH(QByteArray, last);
        // "node_client_id" is the last key, so its value can simply be appended to the fixed
        // bytes.
        QCOMPARE(gateway::encodeApplicationMessage(u"T"_qs, u"{}"_qs, u"p"_qs, nodeClientId),
                 hex("d9d9f7 a4"
                     " 64 74657874 61 54"
                     " 64 64617461 62 7b7d"
                     " 71 757365725f7072696e636970616c5f6964 61 70"
                     " 6e 6e6f64655f636c69656e745f6964") +
                     last);
    }

    void messageFrameNestsTaggedEncodings() {
        const QByteArray message =
            gateway::encodeApplicationMessage(u"T"_qs, u"{}"_qs, u"p"_qs, ic::BigInt(0));
        const QByteArray content = gateway::encodeMessageContent(
            ic::bigIntFromDecimal(u"9007199254740993", u"id"), 1, 1700000000000000, message);
        // The message goes in as a byte string, with its own tag still in front. 58 means that one
        // length byte follows; the message here has 55 bytes, so that byte is 37. This way of
        // writing the expected value holds only for lengths from 24 to 255.
        QCOMPARE(content, hex("d9d9f7 a4"
                              " 69 636c69656e745f6964 1b 0020000000000001"
                              " 6c 73657175656e63655f6e756d 01"
                              " 69 74696d657374616d70 1b 00060a24181e4000"
                              " 67 6d657373616765 58") +
                              QByteArray(1, char(message.size())) + message);
        // 64 filler bytes, the length of an Ed25519 signature. The frame functions take the
        // signature as given, so it need not match the content.
        const QByteArray signature(64, '\x5a');
        // The content has 121 bytes and again fits the one-byte length, 58 79. The 64 bytes of the
        // signature are announced by 58 40.
        QCOMPARE(gateway::encodeMessageFrame(content, signature),
                 hex("d9d9f7 a2 63 76616c 58") + QByteArray(1, char(content.size())) + content +
                     hex("63 736967 58 40") + signature);
        // The registration frame differs from the message frame only in its first key,
        // "client_canister_id" instead of "val"; the content and the signature are packed the same
        // way.
        QCOMPARE(gateway::encodeRegistrationFrame(content, signature),
                 hex("d9d9f7 a2 72 636c69656e745f63616e69737465725f6964 58") +
                     QByteArray(1, char(content.size())) + content + hex("63 736967 58 40") +
                     signature);
    }

    void framesAreTakenOnlyInSequence() {
        IncomingFrameReader reader;
        QList<int> accepted;
        // With 0 expected at the start, 1 is dropped, 0 taken, 2 dropped, 1 taken, then 0 and 1
        // dropped as already used, and 2 taken. Frames that come early are not kept for later, so
        // they count only when sent again.
        for (const quint64 number : {1, 0, 2, 1, 0, 1, 2}) {
            const auto result = reader.read(incomingFrame(number, u"{\"n\":%1}"_qs.arg(number)));
            if (result.kind == IncomingFrameReader::Result::Kind::Accepted) {
                accepted.append(result.message.value(u"n").toInt());
            } else {
                QCOMPARE(result.kind, IncomingFrameReader::Result::Kind::Dropped);
                // A dropped frame yields no description, so the caller has nothing to show for it.
                QVERIFY(!result.description);
            }
        }
        // 1 before 0 and 2 before 1 wait for exactly the number expected.
        QCOMPARE(accepted, (QList<int>{0, 1, 2}));
        QCOMPARE(reader.expected(), quint64{3});
    }

    void acceptedMessageIsDescribed() {
        IncomingFrameReader reader;
        const auto result = reader.read(incomingFrame(0, u"{\"a\":1}"_qs));
        QCOMPARE(result.kind, IncomingFrameReader::Result::Kind::Accepted);
        // The description is meant for reading and is not JSON: keys and strings have no quotes,
        // the data text is put in as it came and a null value is written out. It covers the inner
        // message only, not the sequence number or the timestamp.
        QCOMPARE(
            result.description.value_or(QString()),
            u"{text: MESSAGE, data: {\"a\":1}, user_principal_id: p, node_client_id: null}"_qs);
    }

    void framesTheClientDoesNotReadAreDropped_data() {
        QTest::addColumn<QByteArray>("frame");
        const auto encode = [](const Value& value) {
            return ic::cbor::encode(value);
        };
        const QByteArray message = encode(Value(Map{{Value(u"data"), Value(u"{}")}}));
        // Builds a content that is sound except for the sequence number, so the rows using it fail
        // for that reason alone.
        const auto content = [&](const Value& sequenceNum) {
            return encode(Value(
                Map{{Value(u"sequence_num"), sequenceNum}, {Value(u"message"), Value(message)}}));
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not CBOR") << hex("ff 00 13 37 de ad");
        // The length is given because the bytes contain zeros; without it the array would end
        // after "DIDL".
        QTest::newRow("DIDL bytes") << QByteArray("DIDL\0\0", 6);
        QTest::newRow("truncated") << incomingFrame(0, u"{}"_qs).chopped(1);
        // A complete frame followed by one more byte is refused as a whole, not read up to its
        // end.
        QTest::newRow("trailing byte") << incomingFrame(0, u"{}"_qs) + hex("00");
        QTest::newRow("no val") << encode(Value(Map{{Value(u"key"), Value(u"x")}}));
        // The content must be a byte string holding an encoding. The same map placed directly in
        // "val" is not accepted.
        QTest::newRow("val not bytes") << encode(
            Value(Map{{Value(u"val"), Value(Map{{Value(u"sequence_num"), Value(quint64{0})}})}}));
        QTest::newRow("val not CBOR") << encode(Value(Map{{Value(u"val"), Value(hex("ff"))}}));
        QTest::newRow("val not a map")
            << encode(Value(Map{{Value(u"val"), Value(encode(Value(quint64{0})))}}));
        QTest::newRow("no sequence number") << encode(Value(
            Map{{Value(u"val"), Value(encode(Value(Map{{Value(u"message"), Value(message)}})))}}));
        QTest::newRow("sequence number as text")
            << encode(Value(Map{{Value(u"val"), Value(content(Value(u"zero")))}}));
        // CBOR gives negative integers a type of their own, so this one can't be taken for the
        // unsigned 0 the reader is waiting for.
        QTest::newRow("negative sequence number")
            << encode(Value(Map{{Value(u"val"), Value(content(Value(ic::cbor::NegativeInt{0})))}}));
        QTest::newRow("not a map") << encode(Value(ic::cbor::Array{Value(quint64{0})}));
    }
    void framesTheClientDoesNotReadAreDropped() {
        QFETCH(QByteArray, frame);
        IncomingFrameReader reader;
        const auto result = reader.read(frame);
        QCOMPARE(result.kind, IncomingFrameReader::Result::Kind::Dropped);
        // A dropped frame must not use up a number. If it did, the good frame 0 that follows would
        // be out of sequence and the stream would stall.
        QCOMPARE(reader.expected(), quint64{0});
        // The next frame in sequence is still taken.
        QCOMPARE(reader.read(incomingFrame(0, u"{}"_qs)).kind,
                 IncomingFrameReader::Result::Kind::Accepted);
    }

    void dataText_data() {
        QTest::addColumn<Value>("data");
        QTest::addColumn<QString>("parsed"); // empty: unreadable
        QTest::newRow("object") << Value(u"{\"a\":1}") << u"{\"a\":1}"_qs;
        // A comma right before the closing brace is not valid JSON; it is removed before parsing
        // when the text ends with this pair.
        QTest::newRow("trailing pair") << Value(u"{\"a\":1,}") << u"{\"a\":1}"_qs;
        // The ending decides whether anything is replaced, but the replacement then covers the
        // whole text, inner objects included.
        QTest::newRow("inner pairs when it ends with one")
            << Value(u"{\"a\":{\"b\":1,},\"c\":{\"d\":2,},}")
            << u"{\"a\":{\"b\":1},\"c\":{\"d\":2}}"_qs;
        // The replacement works on the raw text and knows nothing of strings, so "x,}y" comes out
        // as "x}y".
        QTest::newRow("inside a string too")
            << Value(u"{\"s\":\"x,}y\",}") << u"{\"s\":\"x}y\"}"_qs;
        // The text ends with a plain brace, so nothing is replaced and the inner pair makes the
        // JSON invalid. In the next row a single space after the pair has the same effect.
        QTest::newRow("inner pair, not at the end")
            << Value(u"{\"a\":{\"b\":1,},\"c\":2}") << QString();
        QTest::newRow("pair then space") << Value(u"{\"a\":1,} ") << QString();
        // Valid JSON, but the result must be an object.
        QTest::newRow("array") << Value(u"[1,2]") << QString();
        QTest::newRow("not JSON") << Value(u"hello") << QString();
        QTest::newRow("empty text") << Value(u"") << QString();
        QTest::newRow("not text") << Value(quint64{5}) << QString();
        QTest::newRow("null") << Value() << QString();
    }
    void dataText() {
        QFETCH(Value, data);
        QFETCH(QString, parsed);
        IncomingFrameReader reader;
        const auto result = reader.read(incomingFrame(Value(quint64{0}), data));
        // Read in sequence either way: the counter advances.
        QCOMPARE(reader.expected(), quint64{1});
        // The message map itself could be decoded, so it is described even when its data can't be
        // used.
        QVERIFY(result.description.has_value());
        if (parsed.isEmpty()) {
            QCOMPARE(result.kind, IncomingFrameReader::Result::Kind::Unreadable);
            QVERIFY(!result.error.isEmpty());
            QVERIFY(!result.trace.isEmpty());
        } else {
            QCOMPARE(result.kind, IncomingFrameReader::Result::Kind::Accepted);
            // QJsonObject keeps its keys sorted, so the expected text must list them in
            // alphabetical order and without spaces.
            QCOMPARE(QJsonDocument(result.message).toJson(QJsonDocument::Compact), parsed.toUtf8());
        }
    }

    void unreadableMessagesAdvanceTheCounter_data() {
        QTest::addColumn<QByteArray>("content");
        const auto encode = [](const Value& value) {
            return ic::cbor::encode(value);
        };
        QTest::newRow("no message")
            << encode(Value(Map{{Value(u"sequence_num"), Value(quint64{0})}}));
        QTest::newRow("message not bytes")
            << encode(Value(Map{{Value(u"sequence_num"), Value(quint64{0})},
                                {Value(u"message"), Value(Map{{Value(u"data"), Value(u"{}")}})}}));
        // A map of one pair whose key claims 4 bytes of text, none of which are there.
        QTest::newRow("message not CBOR")
            << encode(Value(Map{{Value(u"sequence_num"), Value(quint64{0})},
                                {Value(u"message"), Value(hex("a1 64"))}}));
        QTest::newRow("message not a map")
            << encode(Value(Map{{Value(u"sequence_num"), Value(quint64{0})},
                                {Value(u"message"), Value(encode(Value(u"{}")))}}));
    }
    void unreadableMessagesAdvanceTheCounter() {
        QFETCH(QByteArray, content);
        IncomingFrameReader reader;
        const auto result =
            reader.read(ic::cbor::encode(Value(Map{{Value(u"val"), Value(content)}})));
        QCOMPARE(result.kind, IncomingFrameReader::Result::Kind::Unreadable);
        QVERIFY(!result.description);
        // Here the sequence number was valid and only the message was bad, so number 0 is used up
        // and 1 is next. This is what separates Unreadable from Dropped, where the counter stays.
        QCOMPARE(reader.expected(), quint64{1});
    }

    void nestedEncodingsWithoutTheTagAreRead() {
        // The gateway may send nested encodings without the self-describe tag.
        const QByteArray message =
            ic::cbor::encode(Value(Map{{Value(u"data"), Value(u"{\"x\":true}")}}));
        // encode() puts the three tag bytes d9 d9 f7 in front, and mid(3) cuts them off. It is
        // done at all three levels: the message here, the content and the outer frame below.
        const QByteArray content =
            ic::cbor::encode(Value(Map{{Value(u"sequence_num"), Value(quint64{0})},
                                       {Value(u"message"), Value(message.mid(3))}}));
        IncomingFrameReader reader;
        const auto result = reader.read(
            ic::cbor::encode(Value(Map{{Value(u"val"), Value(content.mid(3))}})).mid(3));
        QCOMPARE(result.kind, IncomingFrameReader::Result::Kind::Accepted);
        QCOMPARE(result.message.value(u"x").toBool(), true);
    }
};

// Runs the test functions with a QCoreApplication and no GUI; the tables above are paired with
// their tests by the "_data" suffix.
QTEST_GUILESS_MAIN(GatewayFramesTest)
#include "gateway_frames_test.moc"
