// Field towers of BLS12-381 against independent big-integer arithmetic and algebraic laws.
#include "bls_test_support.h"

#include "ic/bls/curve_parameters.h"
#include "ic/bls/fp12.h"

#include <QTest>

#include <array>

using namespace bls_test;
using ic::bls::WideUint;

namespace {

template <class Field, std::size_t N>
Field powBySquaring(const Field& base, const WideUint<N>& exponent) {
    Field result = Field::one();
    for (std::size_t i = exponent.bitLength(); i-- > 0;) {
        result = result.squared();
        if (exponent.bit(i)) {
            result = result * base;
        }
    }
    return result;
}

Fp12 easyPart(const Fp12& f) {
    const Fp12 t = f.conjugate() * f.inverse();
    return t.frobenius().frobenius() * t;
}

std::vector<Fp> edgeValues() {
    const cpp_int p = modulus();
    return {Fp::zero(),
            Fp::one(),
            fpFromCppInt(2),
            fpFromCppInt(p - 1),
            fpFromCppInt(p - 2),
            fpFromCppInt((p - 1) / 2),
            fpFromCppInt((p + 1) / 2),
            fpFromCppInt(cpp_int(1) << 380),
            fpFromCppInt((cpp_int(1) << 64) - 1)};
}

} // namespace

class BlsFieldTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void constantsFollowFromCurveParameter() {
        // Independent of the compile-time derivation: Boost integers from x alone.
        const cpp_int x = -cpp_int(ic::bls::curve::kParameterAbs);
        const cpp_int r = x * x * x * x - x * x + 1;
        const cpp_int p = (x - 1) * (x - 1) * r / 3 + x;
        QCOMPARE(((x - 1) * (x - 1) * r) % 3, cpp_int(0));
        QCOMPARE(modulus(), p);
        cpp_int order = 0;
        for (std::size_t i = 4; i-- > 0;) {
            order = (order << 64) + ic::bls::curve::kGroupOrder.limbs[i];
        }
        QCOMPARE(order, r);
        // The hard part of the final exponentiation.
        const cpp_int p2 = p * p;
        QCOMPARE((3 * (p2 * p2 - p2 + 1)) % r, cpp_int(0));
        QCOMPARE(3 * (p2 * p2 - p2 + 1) / r, (x - 1) * (x - 1) * (x + p) * (x * x + p2 - 1) + 3);
    }

    void fpMatchesBigIntegerArithmetic() {
        RandomElements random(1);
        std::vector<Fp> values = edgeValues();
        for (int i = 0; i < 64; ++i) {
            values.push_back(random.fp());
        }
        const cpp_int p = modulus();
        for (const Fp& a : values) {
            const cpp_int ai = toCppInt(a);
            QVERIFY(ai < p);
            QCOMPARE(toCppInt(-a), (p - ai) % p);
            for (const Fp& b : values) {
                const cpp_int bi = toCppInt(b);
                QCOMPARE(toCppInt(a + b), (ai + bi) % p);
                QCOMPARE(toCppInt(a - b), (ai - bi + p) % p);
                QCOMPARE(toCppInt(a * b), (ai * bi) % p);
            }
        }
    }

    void fpInverseAndSquareRoot() {
        RandomElements random(2);
        const cpp_int p = modulus();
        QCOMPARE(Fp::zero().inverse(), Fp::zero());
        for (const Fp& edge : edgeValues()) {
            if (!edge.isZero()) {
                QCOMPARE(edge * edge.inverse(), Fp::one());
            }
        }
        int squares = 0;
        for (int i = 0; i < 40; ++i) {
            const Fp a = random.fp();
            QCOMPARE(a * a.inverse(), Fp::one());
            const bool euler = boost::multiprecision::powm(toCppInt(a), (p - 1) / 2, p) == 1;
            const auto root = a.sqrt();
            QCOMPARE(root.has_value(), euler);
            if (root) {
                QCOMPARE(root->squared(), a);
                ++squares;
            }
            QVERIFY(a.squared().sqrt().has_value());
        }
        QVERIFY(squares > 5 && squares < 35);
    }

    void fpBytesAndSigns() {
        const cpp_int p = modulus();
        std::array<std::uint8_t, 48> bytes{};
        const auto pMinusOne = fpFromCppInt(p - 1).toBigEndian();
        QCOMPARE(Fp::fromBigEndian(pMinusOne), std::optional<Fp>(fpFromCppInt(p - 1)));
        bytes = pMinusOne;
        bytes[47] += 1; // p itself
        QVERIFY(!Fp::fromBigEndian(bytes).has_value());
        bytes.fill(0xff);
        QVERIFY(!Fp::fromBigEndian(bytes).has_value());

        RandomElements random(3);
        for (int i = 0; i < 20; ++i) {
            std::array<std::uint8_t, 64> wide{};
            cpp_int expected = 0;
            for (auto& b : wide) {
                b = static_cast<std::uint8_t>(random.word());
                expected = (expected << 8) + b;
            }
            if (i == 0) {
                wide.fill(0xff);
                expected = (cpp_int(1) << 512) - 1;
            }
            QCOMPARE(toCppInt(Fp::fromBigEndianReduced(wide)), expected % p);
            const Fp a = random.fp();
            QCOMPARE(Fp::fromBigEndian(a.toBigEndian()), std::optional<Fp>(a));
            QCOMPARE(a.sgn0(), toCppInt(a) % 2 == 1);
            QCOMPARE(a.isLexicographicallyLargest(), toCppInt(a) > (p - 1) / 2);
        }
        QVERIFY(!fpFromCppInt((p - 1) / 2).isLexicographicallyLargest());
        QVERIFY(fpFromCppInt((p + 1) / 2).isLexicographicallyLargest());
    }

    void fp2Laws() {
        RandomElements random(4);
        const Fp2 xi{Fp::one(), Fp::one()};
        const Fp2 u{Fp::zero(), Fp::one()};
        QCOMPARE(u * u, -Fp2::one());
        // The delayed-reduction product against the schoolbook formula, including operands
        // whose products differ in sign and whose sums are largest.
        const std::vector<Fp> edges = edgeValues();
        for (const Fp& a0 : edges) {
            for (const Fp& a1 : edges) {
                const Fp2 a{a0, a1};
                const Fp2 b{a1, a0 + Fp::one()};
                QCOMPARE(a * b, (Fp2{a.c0 * b.c0 - a.c1 * b.c1, a.c0 * b.c1 + a.c1 * b.c0}));
            }
        }
        for (int i = 0; i < 20; ++i) {
            const Fp2 a = random.fp2();
            const Fp2 b = random.fp2();
            const Fp2 c = random.fp2();
            QCOMPARE((a * b) * c, a * (b * c));
            QCOMPARE(a * b, b * a);
            QCOMPARE(a * (b + c), a * b + a * c);
            QCOMPARE(a.squared(), a * a);
            QCOMPARE(a.mulByNonResidue(), a * xi);
            QCOMPARE(a * a.inverse(), Fp2::one());
            QCOMPARE(powBySquaring(a, ic::bls::curve::kFieldModulus), a.conjugate());
            const auto root = a.squared().sqrt();
            QVERIFY(root.has_value());
            QCOMPARE(root->squared(), a.squared());
            // a square times the non-residue xi has no root
            QVERIFY(!(a.squared() * xi).sqrt().has_value());
        }
        // Roots of elements of F_p, square there or not.
        for (int i = 0; i < 10; ++i) {
            const Fp2 real{random.fp(), Fp::zero()};
            QCOMPARE(real.sqrt()->squared(), real);
        }
        QCOMPARE(Fp2::zero().sqrt(), std::optional<Fp2>(Fp2::zero()));
        QCOMPARE(Fp2::zero().inverse(), Fp2::zero());
    }

    void fp6Laws() {
        RandomElements random(5);
        const Fp6 v{Fp2::zero(), Fp2::one(), Fp2::zero()};
        QCOMPARE(v * v * v, (Fp6{Fp2{Fp::one(), Fp::one()}, {}, {}}));
        for (int i = 0; i < 20; ++i) {
            const Fp6 a = random.fp6();
            const Fp6 b = random.fp6();
            const Fp6 c = random.fp6();
            QCOMPARE((a * b) * c, a * (b * c));
            QCOMPARE(a * b, b * a);
            QCOMPARE(a * (b + c), a * b + a * c);
            QCOMPARE(a.squared(), a * a);
            QCOMPARE(a.mulByNonResidue(), a * v);
            QCOMPARE(a * a.inverse(), Fp6::one());
            const Fp2 b0 = random.fp2();
            const Fp2 b1 = random.fp2();
            QCOMPARE(a.mulBy01(b0, b1), a * (Fp6{b0, b1, Fp2::zero()}));
            QCOMPARE(a.mulBy1(b1), a * (Fp6{Fp2::zero(), b1, Fp2::zero()}));
        }
    }

    void fp12Laws() {
        RandomElements random(6);
        const Fp12 w{Fp6::zero(), Fp6::one()};
        const Fp6 v{Fp2::zero(), Fp2::one(), Fp2::zero()};
        QCOMPARE(w * w, (Fp12{v, Fp6::zero()}));
        for (int i = 0; i < 10; ++i) {
            const Fp12 a = random.fp12();
            const Fp12 b = random.fp12();
            const Fp12 c = random.fp12();
            QCOMPARE((a * b) * c, a * (b * c));
            QCOMPARE(a * b, b * a);
            QCOMPARE(a.squared(), a * a);
            QCOMPARE(a * a.inverse(), Fp12::one());
            const Fp2 a0 = random.fp2();
            const Fp2 a1 = random.fp2();
            const Fp2 b1 = random.fp2();
            QCOMPARE(a.mulBy014(a0, a1, b1),
                     a * (Fp12{{a0, a1, Fp2::zero()}, {Fp2::zero(), b1, Fp2::zero()}}));
        }
    }

    void fp12FrobeniusIsPowerP() {
        // Checks the Frobenius coefficients derived at compile time.
        RandomElements random(7);
        for (int i = 0; i < 3; ++i) {
            const Fp12 a = random.fp12();
            const Fp12 frobenius = a.frobenius();
            QCOMPARE(frobenius, powBySquaring(a, ic::bls::curve::kFieldModulus));
            Fp12 sixth = frobenius;
            for (int k = 1; k < 6; ++k) {
                sixth = sixth.frobenius();
            }
            QCOMPARE(sixth, a.conjugate());
        }
    }

    void cyclotomicOperations() {
        RandomElements random(8);
        for (int i = 0; i < 5; ++i) {
            const Fp12 a = easyPart(random.fp12());
            QCOMPARE(a * a.conjugate(), Fp12::one());
            QCOMPARE(a.cyclotomicSquared(), a.squared());
            QCOMPARE(a.cyclotomicPowParameter(),
                     powBySquaring(a, ic::bls::curve::kParameterAbsWide));
        }
    }
};

QTEST_GUILESS_MAIN(BlsFieldTest)
#include "bls_field_test.moc"
