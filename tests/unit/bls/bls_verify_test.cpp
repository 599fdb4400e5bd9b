// ic::bls::verifySignature against signatures made by @noble/curves (fixtures/bls_vectors.json,
// regenerate with: node tests/oracles/bls_vectors.mjs > tests/unit/bls/fixtures/bls_vectors.json).
#include "bls_test_support.h"

#include "ic/bls/bls12_381.h"
#include "ic/bls/point_encoding.h"
#include "ic/bls/prepared_key_cache.h"
#include "ic/bls/subgroup_check.h"

#include <QJsonArray>
#include <QTest>

using namespace bls_test;
using namespace ic::bls;

namespace {

struct Case {
    std::vector<std::uint8_t> publicKey;
    std::vector<std::uint8_t> message;
    std::vector<std::uint8_t> signature;
    bool oracleVerdict = false;
};

Case caseFrom(const QJsonObject& object) {
    return {bytesFromHex(object.value(u"publicKey").toString()),
            bytesFromHex(object.value(u"message").toString()),
            bytesFromHex(object.value(u"signature").toString()), object.value(u"valid").toBool()};
}

std::vector<Case> casesOf(const char16_t* key) {
    std::vector<Case> cases;
    for (const auto& entry : loadOracleVectors().value(QStringView(key)).toArray()) {
        cases.push_back(caseFrom(entry.toObject()));
    }
    return cases;
}

bool verify(const Case& c) {
    return verifySignature(c.publicKey, c.message, c.signature);
}

} // namespace

class BlsVerifyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oracleSignaturesVerify() {
        const auto cases = casesOf(u"signatures");
        QVERIFY(cases.size() >= 10);
        for (const Case& c : cases) {
            QVERIFY(c.oracleVerdict);
            QVERIFY(verify(c));
        }
    }

    void mutatedSignaturesAreRejectedLikeTheOracle() {
        // Flipped bits in signature, sign flag, key and message; wrong message; wrong key.
        const QJsonArray rejected = loadOracleVectors().value(u"rejected").toArray();
        QVERIFY(rejected.size() >= 50);
        for (const auto& entry : rejected) {
            const Case c = caseFrom(entry.toObject());
            const QString kind = entry.toObject().value(u"kind").toString();
            QVERIFY2(!c.oracleVerdict, qPrintable(kind));
            QVERIFY2(!verify(c), qPrintable(kind));
        }
    }

    void derivedForgeriesAreRejected() {
        const Case valid = casesOf(u"signatures").front();
        const auto signature = encoding::decodeG1(valid.signature);
        const auto publicKey = encoding::decodeG2(valid.publicKey);
        QVERIFY(signature && publicKey);
        auto withSignature = [&](const G1Affine& point) {
            Case c = valid;
            const auto bytes = encoding::encodeG1(point);
            c.signature.assign(bytes.begin(), bytes.end());
            return c;
        };
        auto withKey = [&](const G2Affine& point) {
            Case c = valid;
            const auto bytes = encoding::encodeG2(point);
            c.publicKey.assign(bytes.begin(), bytes.end());
            return c;
        };
        QVERIFY(!verify(withSignature(signature->negated())));
        QVERIFY(!verify(withSignature(G1Point::fromAffine(*signature).doubled().toAffine())));
        QVERIFY(!verify(withKey(publicKey->negated())));
        QVERIFY(!verify(withKey(g2Generator())));
        // The identity pair would verify every message if it were accepted.
        Case identity = withSignature(G1Affine::pointAtInfinity());
        QVERIFY(!verify(identity));
        const auto infinityKey = encoding::encodeG2(G2Affine::pointAtInfinity());
        identity.publicKey.assign(infinityKey.begin(), infinityKey.end());
        QVERIFY(!verify(identity));
        QVERIFY(!verify(withKey(G2Affine::pointAtInfinity())));
    }

    void pointsOutsideTheSubgroupsAreRejected() {
        const Case valid = casesOf(u"signatures").front();
        const QJsonObject vectors = loadOracleVectors();
        const QJsonArray g1Outside = vectors.value(u"g1OutsideSubgroup").toArray();
        const QJsonArray g2Outside = vectors.value(u"g2OutsideSubgroup").toArray();
        QVERIFY(!g1Outside.isEmpty() && !g2Outside.isEmpty());
        for (const auto& entry : g1Outside) {
            Case c = valid;
            c.signature = bytesFromHex(entry.toString());
            const auto point = encoding::decodeG1(c.signature);
            QVERIFY(point.has_value()); // on the curve, so only the subgroup check stops it
            QVERIFY(!isInG1(*point));
            QVERIFY(!verify(c));
        }
        for (const auto& entry : g2Outside) {
            Case c = valid;
            c.publicKey = bytesFromHex(entry.toString());
            const auto point = encoding::decodeG2(c.publicKey);
            QVERIFY(point.has_value());
            QVERIFY(!isInG2(*point));
            QVERIFY(!verify(c));
        }
    }

    void recentKeysAreKeptOnlyWhenValid() {
        const auto cases = casesOf(u"signatures");
        QVERIFY(cases.size() > PreparedKeyCache::kCapacity + 1);
        PreparedKeyCache cache;
        const auto first = cache.prepare(cases[0].publicKey);
        QVERIFY(first);
        QCOMPARE(cache.prepare(cases[0].publicKey), first);
        const G2Prepared fresh(*encoding::decodeG2(cases[0].publicKey));
        QCOMPARE(first->lines().size(), fresh.lines().size());
        QCOMPARE(first->lines().back().constant, fresh.lines().back().constant);

        const QString outside =
            loadOracleVectors().value(u"g2OutsideSubgroup").toArray().first().toString();
        QVERIFY(!cache.prepare(bytesFromHex(outside)));
        QVERIFY(!cache.prepare(encoding::encodeG2(G2Affine::pointAtInfinity())));
        QVERIFY(!cache.prepare(std::span(cases[0].publicKey).first(95)));

        // The least recently used key leaves once the capacity is exceeded.
        for (std::size_t i = 1; i <= PreparedKeyCache::kCapacity; ++i) {
            QVERIFY(cache.prepare(cases[i].publicKey));
        }
        const auto again = cache.prepare(cases[0].publicKey);
        QVERIFY(again && again != first);
        // Verification through the cache, alternating keys.
        for (std::size_t round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < PreparedKeyCache::kCapacity + 2; ++i) {
                QVERIFY(verify(cases[i]));
                Case wrongKey = cases[i];
                wrongKey.publicKey = cases[i + 1].publicKey;
                QVERIFY(!verify(wrongKey));
            }
        }
    }

    void malformedEncodingsAreRejected_data() {
        QTest::addColumn<QString>("publicKey");
        QTest::addColumn<QString>("signature");
        const Case valid = casesOf(u"signatures").front();
        const QString key = hexFromBytes(valid.publicKey);
        const QString sig = hexFromBytes(valid.signature);
        const QString pHex = QStringLiteral(
            "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feff"
            "ffffffaaab");
        auto firstByte = [](QString hex, const char* first) {
            return hex.replace(0, 2, QLatin1String(first));
        };
        // x = 1 has no point: 1 + 4 = 5 is not a square modulo p.
        const QString g1NotOnCurve =
            QStringLiteral("80") + QString(92, u'0') + QStringLiteral("01");
        QVERIFY(!encoding::decodeG1(bytesFromHex(g1NotOnCurve)).has_value());
        QTest::newRow("valid") << key << sig;
        QTest::newRow("signature infinity") << key << (QStringLiteral("c0") + QString(94, u'0'));
        QTest::newRow("key infinity") << (QStringLiteral("c0") + QString(190, u'0')) << sig;
        QTest::newRow("signature uncompressed flag") << key << firstByte(sig, "13");
        QTest::newRow("key uncompressed flag") << firstByte(key, "13") << sig;
        QTest::newRow("signature infinity flag with x") << key << firstByte(sig, "c1");
        QTest::newRow("signature x = p") << key << firstByte(pHex, "9a");
        QTest::newRow("key c1 = p") << (firstByte(pHex, "9a") + key.mid(96)) << sig;
        QTest::newRow("key c0 = p") << (key.left(96) + pHex) << sig;
        QTest::newRow("signature not on curve") << key << g1NotOnCurve;
        QTest::newRow("signature 47 bytes") << key << sig.left(94);
        QTest::newRow("signature 49 bytes") << key << (sig + QStringLiteral("00"));
        QTest::newRow("key 95 bytes") << key.left(190) << sig;
        QTest::newRow("key 97 bytes") << (key + QStringLiteral("00")) << sig;
        QTest::newRow("swapped") << sig << key;
        QTest::newRow("empty") << QString() << QString();
    }

    void malformedEncodingsAreRejected() {
        QFETCH(QString, publicKey);
        QFETCH(QString, signature);
        Case c = casesOf(u"signatures").front();
        c.publicKey = bytesFromHex(publicKey);
        c.signature = bytesFromHex(signature);
        QCOMPARE(verify(c), QByteArray(QTest::currentDataTag()) == "valid");
    }
};

QTEST_GUILESS_MAIN(BlsVerifyTest)
#include "bls_verify_test.moc"
