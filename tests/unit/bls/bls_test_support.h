#pragma once

#include "ic/bls/fp12.h"
#include "ic/bls/g1.h"
#include "ic/bls/g2.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <boost/multiprecision/cpp_int.hpp>

#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

// Shared helpers of the BLS12-381 tests: deterministic random elements, conversions to
// Boost integers for independent reference arithmetic, and the oracle fixture.
namespace bls_test {

using boost::multiprecision::cpp_int;
using ic::bls::Fp;
using ic::bls::Fp12;
using ic::bls::Fp2;
using ic::bls::Fp6;

inline cpp_int toCppInt(const ic::bls::WideUint<6>& value) {
    cpp_int out = 0;
    for (std::size_t i = 6; i-- > 0;) {
        out <<= 64;
        out += value.limbs[i];
    }
    return out;
}

inline cpp_int toCppInt(const Fp& value) {
    return toCppInt(value.toCanonical());
}

inline cpp_int modulus() {
    return toCppInt(ic::bls::curve::kFieldModulus);
}

template <std::size_t N> ic::bls::WideUint<N> wideFromCppInt(cpp_int value) {
    ic::bls::WideUint<N> wide;
    for (auto& limb : wide.limbs) {
        limb = static_cast<std::uint64_t>(value & cpp_int(~std::uint64_t{0}));
        value >>= 64;
    }
    return wide;
}

inline Fp fpFromCppInt(cpp_int value) {
    value %= modulus();
    if (value < 0) {
        value += modulus();
    }
    ic::bls::WideUint<6> wide;
    for (auto& limb : wide.limbs) {
        limb = static_cast<std::uint64_t>(value & cpp_int(~std::uint64_t{0}));
        value >>= 64;
    }
    return Fp::fromCanonical(wide);
}

inline cpp_int cppIntFromHex(std::string_view hex) {
    cpp_int out = 0;
    for (char c : hex) {
        out <<= 4;
        out += (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return out;
}

inline Fp fpFromHex(std::string_view hex) {
    return fpFromCppInt(cppIntFromHex(hex));
}

inline std::vector<std::uint8_t> bytesFromHex(const QString& hex) {
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    return {raw.begin(), raw.end()};
}

inline QString hexFromBytes(std::span<const std::uint8_t> bytes) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size()))
                                   .toHex());
}

class RandomElements {
public:
    explicit RandomElements(std::uint64_t seed)
        : m_engine(seed) {}

    Fp fp() {
        ic::bls::WideUint<6> value;
        do {
            for (auto& limb : value.limbs) {
                limb = m_engine();
            }
            value.limbs[5] &= (std::uint64_t{1} << 61) - 1;
        } while (!(value < ic::bls::curve::kFieldModulus));
        return Fp::fromCanonical(value);
    }
    Fp2 fp2() { return {fp(), fp()}; }
    Fp6 fp6() { return {fp2(), fp2(), fp2()}; }
    Fp12 fp12() { return {fp6(), fp6()}; }
    ic::bls::WideUint<4> scalar() {
        ic::bls::WideUint<4> value;
        for (auto& limb : value.limbs) {
            limb = m_engine();
        }
        value.limbs[3] >>= 2; // below r
        return value;
    }
    std::uint64_t word() { return m_engine(); }

    // A point of E(F_p) found from a random x; almost surely outside G1.
    ic::bls::G1Affine pointOnG1Curve() {
        for (;;) {
            const Fp x = fp();
            if (const auto y = (x.squared() * x + ic::bls::G1Curve::b()).sqrt()) {
                return {x, *y, false};
            }
        }
    }
    // A point of E'(F_p^2) found from a random x; almost surely outside G2.
    ic::bls::G2Affine pointOnG2Curve() {
        for (;;) {
            const Fp2 x = fp2();
            if (const auto y = (x.squared() * x + ic::bls::G2Curve::b()).sqrt()) {
                return {x, *y, false};
            }
        }
    }

private:
    std::mt19937_64 m_engine;
};

inline QJsonObject loadOracleVectors() {
    QFile file(QStringLiteral(BLS_FIXTURE_DIR "/bls_vectors.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace bls_test
