// The optimal ate pairing: bilinearity, order, product form and @noble/curves values.
#include "bls_test_support.h"

#include "ic/bls/pairing.h"
#include "ic/bls/point_encoding.h"

#include <QJsonArray>
#include <QTest>

#include <array>

using namespace bls_test;
using namespace ic::bls;

namespace {

template <std::size_t N> Fp12 power(const Fp12& base, const WideUint<N>& exponent) {
    Fp12 result = Fp12::one();
    for (std::size_t i = exponent.bitLength(); i-- > 0;) {
        result = result.squared();
        if (exponent.bit(i)) {
            result *= base;
        }
    }
    return result;
}

std::array<Fp, 12> coefficients(const Fp12& f) {
    std::array<Fp, 12> out{};
    std::size_t i = 0;
    for (const Fp6* f6 : {&f.c0, &f.c1}) {
        for (const Fp2* f2 : {&f6->c0, &f6->c1, &f6->c2}) {
            out[i++] = f2->c0;
            out[i++] = f2->c1;
        }
    }
    return out;
}

} // namespace

class BlsPairingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pairingIsBilinear() {
        RandomElements random(30);
        const G1Point g1 = G1Point::fromAffine(g1Generator());
        const G2Point g2 = G2Point::fromAffine(g2Generator());
        const Fp12 base = pairing(g1Generator(), g2Generator());
        QVERIFY(base != Fp12::one());
        QCOMPARE(power(base, curve::kGroupOrder), Fp12::one());
        for (int i = 0; i < 3; ++i) {
            const auto a = WideUint<1>::fromU64(random.word());
            const auto b = WideUint<1>::fromU64(random.word());
            const G1Affine aP = g1.times(a).toAffine();
            const G2Affine bQ = g2.times(b).toAffine();
            const Fp12 expected = power(base, a.times(b));
            QCOMPARE(pairing(aP, bQ), expected);
            QCOMPARE(pairing(g1.times(a.times(b)).toAffine(), g2Generator()), expected);
            QCOMPARE(pairing(g1Generator(), g2.times(a.times(b)).toAffine()), expected);
        }
    }

    void productFormSharesOneFinalExponentiation() {
        RandomElements random(31);
        const G1Affine p = G1Point::fromAffine(g1Generator()).times(random.scalar()).toAffine();
        const G2Affine q = G2Point::fromAffine(g2Generator()).times(random.scalar()).toAffine();
        const G2Affine other = G2Point::fromAffine(g2Generator()).times(random.scalar()).toAffine();
        const std::array<PairingInput, 2> cancelling{{{p, q}, {p.negated(), q}}};
        QVERIFY(pairingProductIsOne(cancelling));
        const std::array<PairingInput, 2> cancellingInG2{{{p, q}, {p, q.negated()}}};
        QVERIFY(pairingProductIsOne(cancellingInG2));
        const std::array<PairingInput, 2> different{{{p, q}, {p.negated(), other}}};
        QVERIFY(!pairingProductIsOne(different));
        QCOMPARE(finalExponentiation(millerLoop(different)),
                 pairing(p, q) * pairing(p.negated(), other));
        // Points at infinity contribute 1.
        const std::array<PairingInput, 3> withInfinity{
            {{p, q}, {G1Affine::pointAtInfinity(), other}, {p.negated(), q}}};
        QVERIFY(pairingProductIsOne(withInfinity));
        QCOMPARE(pairing(p, G2Affine::pointAtInfinity()), Fp12::one());
        QVERIFY(pairingProductIsOne(std::span<const PairingInput>{}));
    }

    void finalExponentiationIsTheCubeOfTheReducedPairing() {
        // Reference: f^((p^12 - 1) / r) by plain square-and-multiply with a Boost exponent.
        cpp_int p12 = 1;
        for (int i = 0; i < 12; ++i) {
            p12 *= modulus();
        }
        cpp_int r = 0;
        for (std::size_t i = 4; i-- > 0;) {
            r = (r << 64) + curve::kGroupOrder.limbs[i];
        }
        cpp_int exponent = (p12 - 1) / r;
        WideUint<68> wide;
        for (auto& limb : wide.limbs) {
            limb = static_cast<std::uint64_t>(exponent & cpp_int(~std::uint64_t{0}));
            exponent >>= 64;
        }
        QVERIFY(exponent.is_zero());
        const std::array<PairingInput, 1> pairs{{{g1Generator(), g2Generator()}}};
        const Fp12 f = millerLoop(pairs);
        const Fp12 reduced = power(f, wide);
        QCOMPARE(finalExponentiation(f), reduced * reduced * reduced);
    }

    void valuesMatchOracle() {
        const QJsonArray pairings = loadOracleVectors().value(u"pairings").toArray();
        QVERIFY(pairings.size() >= 3);
        for (const auto& entry : pairings) {
            const QJsonObject vector = entry.toObject();
            const auto p = encoding::decodeG1(bytesFromHex(vector.value(u"p").toString()));
            const auto q = encoding::decodeG2(bytesFromHex(vector.value(u"q").toString()));
            QVERIFY(p && q);
            const QJsonArray expected = vector.value(u"value").toArray();
            QCOMPARE(expected.size(), 12);
            const auto actual = coefficients(pairing(*p, *q));
            for (qsizetype i = 0; i < 12; ++i) {
                QCOMPARE(actual[static_cast<std::size_t>(i)],
                         fpFromHex(expected[i].toString().toStdString()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(BlsPairingTest)
#include "bls_pairing_test.moc"
