// G1 and G2 group law, generators, endomorphism subgroup checks and the ZCash encoding.
#include "bls_test_support.h"

#include "ic/bls/point_encoding.h"
#include "ic/bls/subgroup_check.h"

#include <QTest>

using namespace bls_test;
using namespace ic::bls;

namespace {

template <class Point> bool inSubgroupByOrder(const Point& point) {
    return point.times(curve::kGroupOrder).isInfinity();
}

// Affine chord-and-tangent, as an independent reference for the Jacobian formulas.
template <class Affine> Affine affineAdd(const Affine& p, const Affine& q) {
    if (p.infinity) {
        return q;
    }
    if (q.infinity) {
        return p;
    }
    if (p.x == q.x && p.y == -q.y) {
        return Affine::pointAtInfinity();
    }
    const auto slope = p.x == q.x
                           ? (p.x.squared().doubled() + p.x.squared()) * p.y.doubled().inverse()
                           : (q.y - p.y) * (q.x - p.x).inverse();
    const auto x = slope.squared() - p.x - q.x;
    return {x, slope * (p.x - x) - p.y, false};
}

} // namespace

class BlsCurveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void generatorsArePublishedPoints() {
        const G1Affine& g1 = g1Generator();
        QCOMPARE(g1.x, fpFromHex("17f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f171bac58"
                                 "6c55e83ff97a1aeffb3af00adb22c6bb"));
        QCOMPARE(g1.y, fpFromHex("08b3f481e3aaa0f1a09e30ed741d8ae4fcf5e095d5d00af600db18cb2c04b3ed"
                                 "d03cc744a2888ae40caa232946c5e7e1"));
        const G2Affine& g2 = g2Generator();
        QCOMPARE(g2.x.c0, fpFromHex("024aa2b2f08f0a91260805272dc51051c6e47ad4fa403b02b4510b647ae3d1"
                                    "770bac0326a805bbefd48056c8c121bdb8"));
        QCOMPARE(g2.x.c1, fpFromHex("13e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61bbdc7f50"
                                    "49334cf11213945d57e5ac7d055d042b7e"));
        QCOMPARE(g2.y.c0, fpFromHex("0ce5d527727d6e118cc9cdc6da2e351aadfd9baa8cbdd3a76d429a695160d1"
                                    "2c923ac9cc3baca289e193548608b82801"));
        QCOMPARE(g2.y.c1, fpFromHex("0606c4a02ea734cc32acd2b02bc28b99cb3e287e85a763af267492ab572e99"
                                    "ab3f370d275cec1da1aaa9075ff05f79be"));
        QVERIFY(inSubgroupByOrder(G1Point::fromAffine(g1)));
        QVERIFY(inSubgroupByOrder(G2Point::fromAffine(g2)));
    }

    void jacobianFormulasMatchAffine() {
        RandomElements random(10);
        for (int i = 0; i < 10; ++i) {
            const G1Affine a = random.pointOnG1Curve();
            const G1Affine b = random.pointOnG1Curve();
            const G1Point pa = G1Point::fromAffine(a);
            QCOMPARE((pa + G1Point::fromAffine(b)).toAffine(), affineAdd(a, b));
            QCOMPARE(pa.plusAffine(b).toAffine(), affineAdd(a, b));
            QCOMPARE(pa.doubled().toAffine(), affineAdd(a, a));
            QCOMPARE((pa + pa).toAffine(), affineAdd(a, a));
            QVERIFY((pa + (-pa)).isInfinity());
            QVERIFY(pa.plusAffine(a.negated()).isInfinity());
            QVERIFY((pa + pa.doubled()).isOnCurve());

            const G2Affine c = random.pointOnG2Curve();
            const G2Affine d = random.pointOnG2Curve();
            const G2Point pc = G2Point::fromAffine(c);
            QCOMPARE((pc + G2Point::fromAffine(d)).toAffine(), affineAdd(c, d));
            QCOMPARE(pc.plusAffine(d).toAffine(), affineAdd(c, d));
            QCOMPARE(pc.doubled().toAffine(), affineAdd(c, c));
            QVERIFY((pc + (-pc)).isInfinity());
        }
    }

    void scalarMultiplicationIsLinear() {
        RandomElements random(11);
        const G1Point g1 = G1Point::fromAffine(g1Generator());
        const G2Point g2 = G2Point::fromAffine(g2Generator());
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t a = random.word() >> 1;
            const std::uint64_t b = random.word() >> 1;
            QCOMPARE(g1.times(a) + g1.times(b), g1.times(a + b));
            QCOMPARE(g2.times(a) + g2.times(b), g2.times(a + b));
            QCOMPARE(g1.times(a).times(b),
                     g1.times(WideUint<1>::fromU64(a).times(WideUint<1>::fromU64(b))));
        }
        QCOMPARE(timesParameterAbs(g1), g1.times(curve::kParameterAbs));
        QCOMPARE(timesParameterAbs(g2), g2.times(curve::kParameterAbs));
        QVERIFY(g1.times(curve::kGroupOrder - WideUint<4>::fromU64(1)) == -g1);
    }

    void endomorphismChecksAgreeWithOrder() {
        RandomElements random(12);
        const G1Point g1 = G1Point::fromAffine(g1Generator());
        const G2Point g2 = G2Point::fromAffine(g2Generator());
        for (int i = 0; i < 6; ++i) {
            const G1Affine inside1 = g1.times(random.scalar()).toAffine();
            QVERIFY(isInG1(inside1));
            const G1Affine outside1 = random.pointOnG1Curve();
            QCOMPARE(isInG1(outside1), inSubgroupByOrder(G1Point::fromAffine(outside1)));
            QVERIFY(!isInG1(outside1));

            const G2Affine inside2 = g2.times(random.scalar()).toAffine();
            QVERIFY(isInG2(inside2));
            const G2Affine outside2 = random.pointOnG2Curve();
            QCOMPARE(isInG2(outside2), inSubgroupByOrder(G2Point::fromAffine(outside2)));
            QVERIFY(!isInG2(outside2));
        }
        // Points whose cofactor part is a small-order torsion point: [r] P where P is random.
        const G1Affine torsion1 =
            G1Point::fromAffine(random.pointOnG1Curve()).times(curve::kGroupOrder).toAffine();
        QVERIFY(!torsion1.infinity);
        QVERIFY(!isInG1(torsion1));
        const G2Affine torsion2 =
            G2Point::fromAffine(random.pointOnG2Curve()).times(curve::kGroupOrder).toAffine();
        QVERIFY(!isInG2(torsion2));
        // Off-curve coordinates are never members.
        QVERIFY(!isInG1({g1Generator().x, g1Generator().x, false}));
        QVERIFY(!isInG2({g2Generator().x, g2Generator().x, false}));
        QVERIFY(isInG1(G1Affine::pointAtInfinity()));
    }

    void g1CheckRejectsEachSmallTorsionComponent() {
        // #E(F_p) = h r with h = (x - 1)^2 / 3 = 3 (11 * 10177 * 859267 * 52437899)^2. For each
        // prime q of h, a point of order q added to a point of G1 must fail the check.
        const cpp_int u = cpp_int(curve::kParameterAbs);
        const cpp_int h = (u + 1) * (u + 1) / 3;
        const cpp_int smallPrimes = cpp_int(11) * 10177 * 859267 * 52437899;
        QCOMPARE(h, 3 * smallPrimes * smallPrimes);
        cpp_int r = 0;
        for (std::size_t i = 4; i-- > 0;) {
            r = (r << 64) + curve::kGroupOrder.limbs[i];
        }
        RandomElements random(16);
        const G1Point g = G1Point::fromAffine(g1Generator()).times(random.scalar());
        for (const cpp_int& q :
             {cpp_int(3), cpp_int(11), cpp_int(10177), cpp_int(859267), cpp_int(52437899)}) {
            const cpp_int qPart = h % (q * q) == 0 ? q * q : q;
            G1Point torsion;
            for (int attempt = 0; attempt < 8 && torsion.isInfinity(); ++attempt) {
                // The q-primary component of a random point, then down to order exactly q.
                torsion = G1Point::fromAffine(random.pointOnG1Curve())
                              .times(wideFromCppInt<6>(h * r / qPart));
            }
            QVERIFY(!torsion.isInfinity());
            while (!torsion.times(wideFromCppInt<6>(q)).isInfinity()) {
                torsion = torsion.times(wideFromCppInt<6>(q));
            }
            QVERIFY(!isInG1(torsion.toAffine()));
            QVERIFY(!isInG1((g + torsion).toAffine()));
        }
    }

    void endomorphismsActAsEigenvalues() {
        // psi^2 - [t] psi + [p] = 0 on E' with trace t = x + 1; on G2 psi is [p] = [x].
        RandomElements random(13);
        const G2Point q = G2Point::fromAffine(random.pointOnG2Curve());
        const G2Point psi = applyPsi(q);
        QVERIFY(psi.isOnCurve());
        const G2Point psi2 = applyPsi(psi);
        const G2Point tracePsi = -timesParameterAbs(psi) + psi; // [x + 1] psi(Q)
        QCOMPARE(psi2 + q.times(curve::kFieldModulus), tracePsi);
        // phi has order 3 and acts as [-x^2] on G1.
        const G1Point p = G1Point::fromAffine(random.pointOnG1Curve());
        QCOMPARE(applyPhi(applyPhi(applyPhi(p))), p);
        QVERIFY(applyPhi(p) != p);
    }

    void encodingRoundTrips() {
        RandomElements random(14);
        for (int i = 0; i < 8; ++i) {
            const G1Affine p = G1Point::fromAffine(g1Generator()).times(random.scalar()).toAffine();
            QCOMPARE(encoding::decodeG1(encoding::encodeG1(p)), std::optional<G1Affine>(p));
            QCOMPARE(encoding::decodeG1(encoding::encodeG1(p.negated())),
                     std::optional<G1Affine>(p.negated()));
            const G2Affine q = G2Point::fromAffine(g2Generator()).times(random.scalar()).toAffine();
            QCOMPARE(encoding::decodeG2(encoding::encodeG2(q)), std::optional<G2Affine>(q));
            QCOMPARE(encoding::decodeG2(encoding::encodeG2(q.negated())),
                     std::optional<G2Affine>(q.negated()));
        }
        // An x coordinate of F_p^2 with c1 = 0 exercises the c0 tie-break of the sign.
        for (int i = 0; i < 8; ++i) {
            const Fp2 x{random.fp(), Fp::zero()};
            if (const auto y = (x.squared() * x + G2Curve::b()).sqrt()) {
                const G2Affine q{x, *y, false};
                QCOMPARE(encoding::decodeG2(encoding::encodeG2(q)), std::optional<G2Affine>(q));
            }
        }
        const auto g1Infinity = encoding::encodeG1(G1Affine::pointAtInfinity());
        QCOMPARE(g1Infinity[0], std::uint8_t{0xc0});
        QVERIFY(encoding::decodeG1(g1Infinity)->infinity);
        QVERIFY(encoding::decodeG2(encoding::encodeG2(G2Affine::pointAtInfinity()))->infinity);
    }

    void malformedEncodingsAreRejected_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<bool>("isG2");
        const QString g1 = hexFromBytes(encoding::encodeG1(g1Generator()));
        const QString g2 = hexFromBytes(encoding::encodeG2(g2Generator()));
        const QString pHex = QStringLiteral(
            "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feff"
            "ffffffaaab");
        auto withFirstByte = [](QString hex, const char* first) {
            return hex.replace(0, 2, QLatin1String(first));
        };
        QTest::newRow("g1 uncompressed flag") << withFirstByte(g1, "17") << false;
        QTest::newRow("g1 infinity with sign")
            << (QStringLiteral("e0") + QString(94, u'0')) << false;
        QTest::newRow("g1 infinity with x")
            << (QStringLiteral("c0") + QString(93, u'0') + u'1') << false;
        QTest::newRow("g1 infinity with low flag bits")
            << (QStringLiteral("c1") + QString(94, u'0')) << false;
        QTest::newRow("g1 x = p") << withFirstByte(pHex, "9a") << false;
        QTest::newRow("g1 x = 2^381 - 1") << (QStringLiteral("bf") + QString(94, u'f')) << false;
        QTest::newRow("g1 short") << g1.left(94) << false;
        QTest::newRow("g1 long") << (g1 + QStringLiteral("00")) << false;
        QTest::newRow("g1 empty") << QString() << false;
        QTest::newRow("g2 uncompressed flag") << withFirstByte(g2, "13") << true;
        QTest::newRow("g2 infinity with sign")
            << (QStringLiteral("e0") + QString(190, u'0')) << true;
        QTest::newRow("g2 infinity with c0")
            << (QStringLiteral("c0") + QString(189, u'0') + u'1') << true;
        QTest::newRow("g2 c1 = p") << (withFirstByte(pHex, "9a") + g2.mid(96)) << true;
        QTest::newRow("g2 c0 = p") << (g2.left(96) + pHex) << true;
        QTest::newRow("g2 short") << g2.left(190) << true;
        QTest::newRow("g2 given a g1 encoding") << g1 << true;
        QTest::newRow("g1 given a g2 encoding") << g2 << false;
    }

    void malformedEncodingsAreRejected() {
        QFETCH(QString, hex);
        QFETCH(bool, isG2);
        const auto bytes = bytesFromHex(hex);
        if (isG2) {
            QVERIFY(!encoding::decodeG2(bytes).has_value());
        } else {
            QVERIFY(!encoding::decodeG1(bytes).has_value());
        }
    }

    void xWithoutCurvePointIsRejected() {
        // x with x^3 + b not a square: no point to decompress.
        RandomElements random(15);
        int g1Rejections = 0;
        int g2Rejections = 0;
        for (int i = 0; i < 16; ++i) {
            const Fp x = random.fp();
            const bool hasPoint = (x.squared() * x + G1Curve::b()).sqrt().has_value();
            auto bytes = x.toBigEndian();
            bytes[0] |= 0x80;
            QCOMPARE(encoding::decodeG1(bytes).has_value(), hasPoint);
            g1Rejections += hasPoint ? 0 : 1;

            const Fp2 x2 = random.fp2();
            const bool hasPoint2 = (x2.squared() * x2 + G2Curve::b()).sqrt().has_value();
            G2Affine fake{x2, Fp2::one(), false};
            auto bytes2 = encoding::encodeG2(fake);
            QCOMPARE(encoding::decodeG2(bytes2).has_value(), hasPoint2);
            g2Rejections += hasPoint2 ? 0 : 1;
        }
        QVERIFY(g1Rejections > 0);
        QVERIFY(g2Rejections > 0);
    }
};

QTEST_GUILESS_MAIN(BlsCurveTest)
#include "bls_curve_test.moc"
