#include "ic/bls/pairing.h"

#include "ic/bls/curve_parameters.h"

#include <array>
#include <vector>

namespace ic::bls {

namespace {

Fp12 applyLine(const Fp12& f, const MillerLine& line, const G1Affine& p) {
    return f.mulBy014(line.constant, line.xCoefficient.scaled(p.x), line.yCoefficient.scaled(p.y));
}

// a^x for the (negative) curve parameter, a in the cyclotomic subgroup.
Fp12 powParameter(const Fp12& a) {
    return a.cyclotomicPowParameter().conjugate();
}

} // namespace

Fp12 millerLoop(std::span<const PreparedPairingInput> pairs) {
    std::vector<PreparedPairingInput> active;
    for (const auto& pair : pairs) {
        if (!pair.p.infinity && pair.q != nullptr && !pair.q->isInfinity()) {
            active.push_back(pair);
        }
    }
    Fp12 f = Fp12::one();
    std::size_t lineIndex = 0;
    for (int bit = 62; bit >= 0; --bit) {
        f = f.squared();
        for (const auto& pair : active) {
            f = applyLine(f, pair.q->lines()[lineIndex], pair.p);
        }
        ++lineIndex;
        if (((curve::kParameterAbs >> bit) & 1U) != 0) {
            for (const auto& pair : active) {
                f = applyLine(f, pair.q->lines()[lineIndex], pair.p);
            }
            ++lineIndex;
        }
    }
    // x < 0: f_{x,Q} = 1 / f_{|x|,Q} up to factors the final exponentiation removes, and
    // after it the inverse is the conjugate.
    return f.conjugate();
}

Fp12 millerLoop(std::span<const PairingInput> pairs) {
    std::vector<G2Prepared> prepared;
    prepared.reserve(pairs.size());
    std::vector<PreparedPairingInput> inputs;
    inputs.reserve(pairs.size());
    for (const auto& pair : pairs) {
        prepared.emplace_back(pair.q);
        inputs.push_back({pair.p, &prepared.back()});
    }
    return millerLoop(inputs);
}

Fp12 finalExponentiation(const Fp12& f) {
    // Easy part: f^((p^6 - 1)(p^2 + 1)) lands in the cyclotomic subgroup.
    Fp12 t = f.conjugate() * f.inverse();
    t = t.frobenius().frobenius() * t;
    // Hard part: t^((x - 1)^2 (x + p) (x^2 + p^2 - 1) + 3).
    Fp12 a = powParameter(t) * t.conjugate();
    a = powParameter(a) * a.conjugate();
    const Fp12 b = powParameter(a) * a.frobenius();
    const Fp12 c = powParameter(powParameter(b)) * b.frobenius().frobenius() * b.conjugate();
    return c * t.cyclotomicSquared() * t;
}

Fp12 pairing(const G1Affine& p, const G2Affine& q) {
    const std::array<PairingInput, 1> pairs{{{p, q}}};
    return finalExponentiation(millerLoop(pairs));
}

bool pairingProductIsOne(std::span<const PairingInput> pairs) {
    return finalExponentiation(millerLoop(pairs)) == Fp12::one();
}

bool pairingProductIsOne(std::span<const PreparedPairingInput> pairs) {
    return finalExponentiation(millerLoop(pairs)) == Fp12::one();
}

} // namespace ic::bls
