#include "ic/cbor/cbor_decoder.h"
#include "ic/cbor/cbor_encoder.h"
#include "ic/error.h"

#include <QtTest>

using namespace ic::cbor;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

} // namespace

class CborTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesShortestIntegerHeads_data() {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("0") << quint64(0) << hex("d9d9f700");
        QTest::newRow("23") << quint64(23) << hex("d9d9f717");
        QTest::newRow("24") << quint64(24) << hex("d9d9f71818");
        QTest::newRow("255") << quint64(255) << hex("d9d9f718ff");
        QTest::newRow("256") << quint64(256) << hex("d9d9f7190100");
        QTest::newRow("65536") << quint64(65536) << hex("d9d9f71a00010000");
        QTest::newRow("2^32") << (quint64(1) << 32) << hex("d9d9f71b0000000100000000");
        QTest::newRow("max") << std::numeric_limits<quint64>::max()
                             << hex("d9d9f71bffffffffffffffff");
    }

    void encodesShortestIntegerHeads() {
        QFETCH(quint64, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(encode(Value(value)).toHex(), expected.toHex());
        QCOMPARE(*decode(expected).asUnsigned(), value);
    }

    void encodesMapsInGivenOrderWithSelfDescribeTag() {
        // The registration content of the gateway frames: keys as given, not sorted.
        Map content;
        content.emplace_back(Value(u"client_id"), Value(quint64(7)));
        content.emplace_back(Value(u"canister_id"), Value(u"bd3sg-teaaa-aaaaa-qaaba-cai"));
        content.emplace_back(Value(u"user_principal_id"), Value());
        const QByteArray encoded = encode(Value(content));
        QVERIFY(encoded.startsWith(hex("d9d9f7a3")));
        QCOMPARE(encoded.indexOf("client_id"), 5);
        QVERIFY(encoded.indexOf("client_id") < encoded.indexOf("canister_id"));
        QVERIFY(encoded.endsWith(hex("f6")));
        QCOMPARE(decode(encoded), Value(content));
    }

    void nestedEncodingKeepsItsOwnTag() {
        const QByteArray inner = encode(Value(u"hi"));
        Map frame;
        frame.emplace_back(Value(u"val"), Value(inner));
        const QByteArray outer = encode(Value(frame));
        QVERIFY(outer.contains(hex("46d9d9f7626869"))); // byte string of 6: tag + "hi"
    }

    void roundTripsEveryKind() {
        Array array{Value(true),
                    Value(false),
                    Value(),
                    Value::undefined(),
                    Value(NegativeInt{499}),
                    Value(1.5),
                    Value(hex("00ff")),
                    Value(u"ünïcode"),
                    Value::tagged(42, Value(u"x"))};
        Map map;
        map.emplace_back(Value(quint64(1)), Value(array));
        const Value value(map);
        QCOMPARE(decode(encode(value)), value);
        QCOMPARE(decode(hex("3901f3")).toBigInt(), ic::BigInt(-500));
    }

    void bigIntegersUseBignumTagsBeyond64Bits() {
        const ic::BigInt big = ic::BigInt(1) << 70;
        const QByteArray encoded = encode(Value::fromBigInt(big));
        QCOMPARE(encoded.toHex(), hex("d9d9f7c249400000000000000000").toHex());
        QCOMPARE(*decode(encoded).toBigInt(), big);
        QCOMPARE(*decode(encode(Value::fromBigInt(-big))).toBigInt(), -big);
        QCOMPARE(encode(Value::fromBigInt(ic::BigInt(-1))).toHex(), hex("d9d9f720").toHex());
    }

    void decodesFloatsOfEveryWidth() {
        QCOMPARE(std::get<double>(decode(hex("f93e00")).data()), 1.5);
        QCOMPARE(std::get<double>(decode(hex("fa47c35000")).data()), 100000.0);
        QCOMPARE(std::get<double>(decode(hex("fb3ff199999999999a")).data()), 1.1);
    }

    void rejectsMalformedInput_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated head") << hex("19");
        QTest::newRow("truncated bytes") << hex("440102");
        QTest::newRow("length beyond input") << hex("5bffffffffffffffff00");
        QTest::newRow("array count beyond input") << hex("9bffffffffffffffff");
        QTest::newRow("map count beyond input") << hex("a2616101");
        QTest::newRow("trailing bytes") << hex("0000");
        QTest::newRow("indefinite length") << hex("9f01ff");
        QTest::newRow("reserved info") << hex("1c");
        QTest::newRow("lone break") << hex("ff");
        QTest::newRow("invalid utf-8") << hex("62c328");
        QTest::newRow("unknown simple value") << hex("f0");
        QTest::newRow("tag without item") << hex("d9d9f7");
    }

    void rejectsMalformedInput() {
        QFETCH(QByteArray, input);
        QVERIFY_THROWS_EXCEPTION(ic::Error, decode(input));
    }

    void boundsNestingDepth() {
        QByteArray deep(200, '\x81');
        deep.append('\x00');
        try {
            decode(deep);
            QFAIL("deep nesting accepted");
        } catch (const ic::Error& error) {
            QCOMPARE(error.kind(), ic::ErrorKind::Decode);
            QVERIFY(error.message().contains(u"nesting"));
        }
        QByteArray shallow(100, '\x81');
        shallow.append('\x00');
        QVERIFY(decode(shallow).isArray());
    }

    void rejectsOversizedInput() {
        DecodeLimits limits;
        limits.maxInputSize = 16;
        QVERIFY_THROWS_EXCEPTION(ic::Error, decode(encode(Value(QByteArray(32, 'a'))), limits));
    }
};

QTEST_GUILESS_MAIN(CborTest)
#include "cbor_test.moc"
