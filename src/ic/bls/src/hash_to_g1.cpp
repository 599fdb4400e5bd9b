#include "ic/bls/hash_to_g1.h"

#include "ic/bls/expand_message.h"
#include "ic/bls/g1_isogeny.h"
#include "ic/bls/subgroup_check.h"

namespace ic::bls {

namespace {

constexpr std::size_t kFieldElementBytes = 64; // L = ceil((381 + 128) / 8)

constexpr Fp kSwuZ = Fp::fromU64(11);
// (p - 3) / 4 and sqrt(-Z) for sqrt_ratio when p = 3 (mod 4).
constexpr WideUint<6> kSqrtRatioExponent =
    (curve::kFieldModulus - WideUint<6>::fromU64(3)).shiftedRight(2);
constexpr Fp kSqrtMinusZ =
    (-kSwuZ).pow((curve::kFieldModulus + WideUint<6>::fromU64(1)).shiftedRight(2));
static_assert(kSqrtMinusZ.squared() == -kSwuZ, "-Z must be a square");

struct SqrtRatio {
    bool isSquare = false;
    Fp root;
};

// sqrt(u / v) when it exists, else sqrt(Z u / v) (RFC 9380, appendix F.2.1.2).
SqrtRatio sqrtRatio(const Fp& u, const Fp& v) {
    const Fp uv = u * v;
    const Fp y1 = (v.squared() * uv).pow(kSqrtRatioExponent) * uv;
    const bool isSquare = y1.squared() * v == u;
    return {isSquare, isSquare ? y1 : y1 * kSqrtMinusZ};
}

Fp select(const Fp& ifFalse, const Fp& ifTrue, bool condition) {
    return condition ? ifTrue : ifFalse;
}

} // namespace

std::optional<std::array<Fp, 2>> hashToField(std::span<const std::uint8_t> message,
                                             std::string_view dst) {
    const std::span<const std::uint8_t> dstBytes{reinterpret_cast<const std::uint8_t*>(dst.data()),
                                                 dst.size()};
    const auto uniform = expandMessageXmd(message, dstBytes, 2 * kFieldElementBytes);
    if (!uniform) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> bytes{*uniform};
    return std::array<Fp, 2>{
        Fp::fromBigEndianReduced(bytes.subspan<0, kFieldElementBytes>()),
        Fp::fromBigEndianReduced(bytes.subspan<kFieldElementBytes, kFieldElementBytes>()),
    };
}

G1Affine simplifiedSwu(const Fp& u) {
    // Straight-line form of RFC 9380, appendix F.2.
    const Fp a = IsogenousG1Curve::a();
    const Fp b = IsogenousG1Curve::b();
    const Fp tv1 = kSwuZ * u.squared();
    Fp tv2 = tv1.squared() + tv1;
    const Fp tv3 = b * (tv2 + Fp::one());
    const Fp tv4 = a * select(kSwuZ, -tv2, !tv2.isZero());
    tv2 = tv3.squared();
    Fp tv6 = tv4.squared();
    Fp tv5 = a * tv6;
    tv2 = (tv2 + tv5) * tv3;
    tv6 = tv6 * tv4;
    tv5 = b * tv6;
    tv2 = tv2 + tv5;
    Fp x = tv1 * tv3;
    const SqrtRatio ratio = sqrtRatio(tv2, tv6);
    Fp y = tv1 * u * ratio.root;
    x = select(x, tv3, ratio.isSquare);
    y = select(y, ratio.root, ratio.isSquare);
    if (u.sgn0() != y.sgn0()) {
        y = -y;
    }
    return {x * tv4.inverse(), y, false};
}

G1Affine mapToG1Curve(const Fp& u) {
    return isogenyToG1Curve(simplifiedSwu(u));
}

G1Point clearCofactor(const G1Point& point) {
    return timesParameterAbs(point) + point;
}

std::optional<G1Affine> hashToG1(std::span<const std::uint8_t> message, std::string_view dst) {
    const auto u = hashToField(message, dst);
    if (!u) {
        return std::nullopt;
    }
    const G1Point sum =
        G1Point::fromAffine(mapToG1Curve((*u)[0])).plusAffine(mapToG1Curve((*u)[1]));
    return clearCofactor(sum).toAffine();
}

} // namespace ic::bls
