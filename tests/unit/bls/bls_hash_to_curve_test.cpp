// Hashing to G1 against RFC 9380 appendix J.9.1 and @noble/curves under the IC's DST.
#include "bls_test_support.h"

#include "ic/bls/expand_message.h"
#include "ic/bls/g1_isogeny.h"
#include "ic/bls/hash_to_g1.h"
#include "ic/bls/point_encoding.h"
#include "ic/bls/subgroup_check.h"

#include <QJsonArray>
#include <QStringList>
#include <QTest>

using namespace bls_test;
using namespace ic::bls;

namespace {

constexpr std::string_view kQuuxDst = "QUUX-V01-CS02-with-BLS12381G1_XMD:SHA-256_SSWU_RO_";

std::vector<std::uint8_t> latin1Bytes(const QString& text) {
    const QByteArray raw = text.toLatin1();
    return {raw.begin(), raw.end()};
}

G1Affine affineFromHex(const QString& x, const QString& y) {
    return {fpFromHex(x.toStdString()), fpFromHex(y.toStdString()), false};
}

} // namespace

class BlsHashToCurveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rfc9380Vectors_data() {
        QTest::addColumn<QString>("message");
        // u[0], u[1], Q0.x, Q0.y, Q1.x, Q1.y, P.x, P.y
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty")
            << QStringLiteral("")
            << QStringList{
                   QStringLiteral("0ba14bd907ad64a016293ee7c2d276b8eae71f25a4b941ee"
                                  "ce7b0d89f17f75cb3ae5438a614fb61d6835ad59f29c564f"),
                   QStringLiteral("019b9bd7979f12657976de2884c7cce192b82c177c80e0ec"
                                  "604436a7f538d231552f0d96d9f7babe5fa3b19b3ff25ac9"),
                   QStringLiteral("11a3cce7e1d90975990066b2f2643b9540fa40d6137780df"
                                  "4e753a8054d07580db3b7f1f03396333d4a359d1fe3766fe"),
                   QStringLiteral("0eeaf6d794e479e270da10fdaf768db4c96b650a74518fc6"
                                  "7b04b03927754bac66f3ac720404f339ecdcc028afa091b7"),
                   QStringLiteral("160003aaf1632b13396dbad518effa00fff532f604de1a7f"
                                  "c2082ff4cb0afa2d63b2c32da1bef2bf6c5ca62dc6b72f9c"),
                   QStringLiteral("0d8bb2d14e20cf9f6036152ed386d79189415b6d015a2013"
                                  "3acb4e019139b94e9c146aaad5817f866c95d609a361735e"),
                   QStringLiteral("052926add2207b76ca4fa57a8734416c8dc95e24501772c8"
                                  "14278700eed6d1e4e8cf62d9c09db0fac349612b759e79a1"),
                   QStringLiteral("08ba738453bfed09cb546dbb0783dbb3a5f1f566ed67bb6b"
                                  "e0e8c67e2e81a4cc68ee29813bb7994998f3eae0c9c6a265"),
               };
        QTest::newRow("abc")
            << QStringLiteral("abc")
            << QStringList{
                   QStringLiteral("0d921c33f2bad966478a03ca35d05719bdf92d347557ea16"
                                  "6e5bba579eea9b83e9afa5c088573c2281410369fbd32951"),
                   QStringLiteral("003574a00b109ada2f26a37a91f9d1e740dffd8d69ec0c35"
                                  "e1e9f4652c7dba61123e9dd2e76c655d956e2b3462611139"),
                   QStringLiteral("125435adce8e1cbd1c803e7123f45392dc6e326d292499c2"
                                  "c45c5865985fd74fe8f042ecdeeec5ecac80680d04317d80"),
                   QStringLiteral("0e8828948c989126595ee30e4f7c931cbd6f4570735624fd"
                                  "25aef2fa41d3f79cfb4b4ee7b7e55a8ce013af2a5ba20bf2"),
                   QStringLiteral("11def93719829ecda3b46aa8c31fc3ac9c34b428982b8983"
                                  "69608e4f042babee6c77ab9218aad5c87ba785481eff8ae4"),
                   QStringLiteral("0007c9cef122ccf2efd233d6eb9bfc680aa276652b0661f4"
                                  "f820a653cec1db7ff69899f8e52b8e92b025a12c822a6ce6"),
                   QStringLiteral("03567bc5ef9c690c2ab2ecdf6a96ef1c139cc0b2f284dca0"
                                  "a9a7943388a49a3aee664ba5379a7655d3c68900be2f6903"),
                   QStringLiteral("0b9c15f3fe6e5cf4211f346271d7b01c8f3b28be689c8429"
                                  "c85b67af215533311f0b8dfaaa154fa6b88176c229f2885d"),
               };
        QTest::newRow("abcdef0123456789")
            << QStringLiteral("abcdef0123456789")
            << QStringList{
                   QStringLiteral("062d1865eb80ebfa73dcfc45db1ad4266b9f3a93219976a3"
                                  "790ab8d52d3e5f1e62f3b01795e36834b17b70e7b76246d4"),
                   QStringLiteral("0cdc3e2f271f29c4ff75020857ce6c5d36008c9b48385ea2"
                                  "f2bf6f96f428a3deb798aa033cd482d1cdc8b30178b08e3a"),
                   QStringLiteral("08834484878c217682f6d09a4b51444802fdba3d7f2df990"
                                  "3a0ddadb92130ebbfa807fffa0eabf257d7b48272410afff"),
                   QStringLiteral("0b318f7ecf77f45a0f038e62d7098221d2dbbca2a394164e"
                                  "2e3fe953dc714ac2cde412d8f2d7f0c03b259e6795a2508e"),
                   QStringLiteral("158418ed6b27e2549f05531a8281b5822b31c3bf3144277f"
                                  "bb977f8d6e2694fedceb7011b3c2b192f23e2a44b2bd106e"),
                   QStringLiteral("1879074f344471fac5f839e2b4920789643c075792bec5af"
                                  "4282c73f7941cda5aa77b00085eb10e206171b9787c4169f"),
                   QStringLiteral("11e0b079dea29a68f0383ee94fed1b940995272407e3bb91"
                                  "6bbf268c263ddd57a6a27200a784cbc248e84f357ce82d98"),
                   QStringLiteral("03a87ae2caf14e8ee52e51fa2ed8eefe80f02457004ba4d4"
                                  "86d6aa1f517c0889501dc7413753f9599b099ebcbbd2d709"),
               };
        QTest::newRow("q128")
            << (QStringLiteral("q128_") + QString(128, u'q'))
            << QStringList{
                   QStringLiteral("010476f6a060453c0b1ad0b628f3e57c23039ee16eea5e71"
                                  "bb87c3b5419b1255dc0e5883322e563b84a29543823c0e86"),
                   QStringLiteral("0b1a912064fb0554b180e07af7e787f1f883a0470759c03c"
                                  "1b6509eb8ce980d1670305ae7b928226bb58fdc0a419f46e"),
                   QStringLiteral("0cbd7f84ad2c99643fea7a7ac8f52d63d66cefa06d9a5614"
                                  "8e58b984b3dd25e1f41ff47154543343949c64f88d48a710"),
                   QStringLiteral("052c00e4ed52d000d94881a5638ae9274d3efc8bc77bc0e5"
                                  "c650de04a000b2c334a9e80b85282a00f3148dfdface0865"),
                   QStringLiteral("06493fb68f0d513af08be0372f849436a787e7b701ae31cb"
                                  "964d968021d6ba6bd7d26a38aaa5a68e8c21a6b17dc8b579"),
                   QStringLiteral("02e98f2ccf5802b05ffaac7c20018bc0c0b2fd580216c4aa"
                                  "2275d2909dc0c92d0d0bdc979226adeb57a29933536b6bb4"),
                   QStringLiteral("15f68eaa693b95ccb85215dc65fa81038d69629f70aeee0d"
                                  "0f677cf22285e7bf58d7cb86eefe8f2e9bc3f8cb84fac488"),
                   QStringLiteral("1807a1d50c29f430b8cafc4f8638dfeeadf51211e1602a5f"
                                  "184443076715f91bb90a48ba1e370edce6ae1062f5e6dd38"),
               };
        QTest::newRow("a512")
            << (QStringLiteral("a512_") + QString(512, u'a'))
            << QStringList{
                   QStringLiteral("0a8ffa7447f6be1c5a2ea4b959c9454b431e29ccc0802bc0"
                                  "52413a9c5b4f9aac67a93431bd480d15be1e057c8a08e8c6"),
                   QStringLiteral("05d487032f602c90fa7625dbafe0f4a49ef4a6b0b33d7bb3"
                                  "49ff4cf5410d297fd6241876e3e77b651cfc8191e40a68b7"),
                   QStringLiteral("0cf97e6dbd0947857f3e578231d07b309c622ade08f2c08b"
                                  "32ff372bd90db19467b2563cc997d4407968d4ac80e154f8"),
                   QStringLiteral("127f0cddf2613058101a5701f4cb9d0861fd6c2a1b8e0afe"
                                  "194fccf586a3201a53874a2761a9ab6d7220c68661a35ab3"),
                   QStringLiteral("092f1acfa62b05f95884c6791fba989bbe58044ee6355d10"
                                  "0973bf9553ade52b47929264e6ae770fb264582d8dce512a"),
                   QStringLiteral("028e6d0169a72cfedb737be45db6c401d3adfb12c58c619c"
                                  "82b93a5dfcccef12290de530b0480575ddc8397cda0bbebf"),
                   QStringLiteral("082aabae8b7dedb0e78aeb619ad3bfd9277a2f77ba7fad20"
                                  "ef6aabdc6c31d19ba5a6d12283553294c1825c4b3ca2dcfe"),
                   QStringLiteral("05b84ae5a942248eea39e1d91030458c40153f3b654ab787"
                                  "2d779ad1e942856a20c438e8d99bc8abfbf74729ce1f7ac8"),
               };
    }

    void rfc9380Vectors() {
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        const auto bytes = latin1Bytes(message);
        const auto u = hashToField(bytes, kQuuxDst);
        QVERIFY(u.has_value());
        QCOMPARE((*u)[0], fpFromHex(expected[0].toStdString()));
        QCOMPARE((*u)[1], fpFromHex(expected[1].toStdString()));
        QCOMPARE(mapToG1Curve((*u)[0]), affineFromHex(expected[2], expected[3]));
        QCOMPARE(mapToG1Curve((*u)[1]), affineFromHex(expected[4], expected[5]));
        const auto p = hashToG1(bytes, kQuuxDst);
        QVERIFY(p.has_value());
        QCOMPARE(*p, affineFromHex(expected[6], expected[7]));
        QVERIFY(isInG1(*p));
    }

    void isogenyMapsOntoTheCurve() {
        // Any typo among the 53 isogeny constants would leave these points off E.
        RandomElements random(20);
        const Fp a = IsogenousG1Curve::a();
        const Fp b = IsogenousG1Curve::b();
        for (int i = 0; i < 10; ++i) {
            const Fp u = random.fp();
            const G1Affine onIsogenous = simplifiedSwu(u);
            QCOMPARE(onIsogenous.y.squared(),
                     onIsogenous.x.squared() * onIsogenous.x + a * onIsogenous.x + b);
            QCOMPARE(onIsogenous.y.sgn0(), u.sgn0());
            const G1Affine mapped = isogenyToG1Curve(onIsogenous);
            QVERIFY(!mapped.infinity);
            QVERIFY(G1Point::fromAffine(mapped).isOnCurve());
        }
        // The exceptional input u = 0 still gives a point of E'.
        const G1Affine atZero = simplifiedSwu(Fp::zero());
        QCOMPARE(atZero.y.squared(), atZero.x.squared() * atZero.x + a * atZero.x + b);
    }

    void isogenyIsAGroupHomomorphism() {
        RandomElements random(21);
        const Fp a = IsogenousG1Curve::a();
        for (int i = 0; i < 4; ++i) {
            const G1Affine p = simplifiedSwu(random.fp());
            const G1Affine q = simplifiedSwu(random.fp());
            // Chord addition on E' (a != 0 there, so the Jacobian code of E does not apply).
            const Fp slope = (q.y - p.y) * (q.x - p.x).inverse();
            const Fp x = slope.squared() - p.x - q.x;
            const G1Affine sum{x, slope * (p.x - x) - p.y, false};
            const Fp tangent =
                (p.x.squared().doubled() + p.x.squared() + a) * p.y.doubled().inverse();
            const Fp x2 = tangent.squared() - p.x.doubled();
            const G1Affine twice{x2, tangent * (p.x - x2) - p.y, false};
            const G1Point mappedP = G1Point::fromAffine(isogenyToG1Curve(p));
            QCOMPARE(G1Point::fromAffine(isogenyToG1Curve(sum)),
                     mappedP + G1Point::fromAffine(isogenyToG1Curve(q)));
            QCOMPARE(G1Point::fromAffine(isogenyToG1Curve(twice)), mappedP.doubled());
        }
    }

    void internetComputerDstMatchesOracle() {
        const QJsonArray hashes = loadOracleVectors().value(u"hashes").toArray();
        QVERIFY(hashes.size() >= 4);
        for (const auto& entry : hashes) {
            const QJsonObject vector = entry.toObject();
            const auto message = bytesFromHex(vector.value(u"message").toString());
            const auto point = hashToG1(message, kIcSignatureDst);
            QVERIFY(point.has_value());
            QCOMPARE(hexFromBytes(encoding::encodeG1(*point)), vector.value(u"point").toString());
        }
    }

    void expandMessageMatchesOracle() {
        const QJsonArray expansions = loadOracleVectors().value(u"expansions").toArray();
        QVERIFY(expansions.size() >= 3);
        for (const auto& entry : expansions) {
            const QJsonObject vector = entry.toObject();
            const auto output =
                expandMessageXmd(bytesFromHex(vector.value(u"message").toString()),
                                 bytesFromHex(vector.value(u"dst").toString()),
                                 static_cast<std::size_t>(vector.value(u"length").toInt()));
            QVERIFY(output.has_value());
            QCOMPARE(hexFromBytes(*output), vector.value(u"output").toString());
        }
        const std::vector<std::uint8_t> dst{'D'};
        QVERIFY(!expandMessageXmd({}, dst, 0).has_value());
        QVERIFY(!expandMessageXmd({}, dst, 255 * 32 + 1).has_value());
        QCOMPARE(expandMessageXmd({}, dst, 255 * 32)->size(), std::size_t{255 * 32});
    }
};

QTEST_GUILESS_MAIN(BlsHashToCurveTest)
#include "bls_hash_to_curve_test.moc"
