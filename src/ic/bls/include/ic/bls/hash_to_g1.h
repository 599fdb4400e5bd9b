#pragma once

#include "ic/bls/fp.h"
#include "ic/bls/g1.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Hashing to G1 per RFC 9380, suite BLS12381G1_XMD:SHA-256_SSWU_RO_ with the domain
// separation tag as a parameter.
namespace ic::bls {

// The Internet Computer's ciphersuite for signatures in G1.
inline constexpr std::string_view kIcSignatureDst = "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_";

// hash_to_field with count 2 and L = 64.
std::optional<std::array<Fp, 2>> hashToField(std::span<const std::uint8_t> message,
                                             std::string_view dst);

// Simplified SWU onto the isogenous curve E' (affine).
G1Affine simplifiedSwu(const Fp& u);

// map_to_curve: simplified SWU followed by the 11-isogeny onto E (no cofactor clearing).
G1Affine mapToG1Curve(const Fp& u);

// [h_eff] P with h_eff = 1 - x.
G1Point clearCofactor(const G1Point& point);

// hash_to_curve; nothing only when the hash itself fails.
std::optional<G1Affine> hashToG1(std::span<const std::uint8_t> message, std::string_view dst);

} // namespace ic::bls
