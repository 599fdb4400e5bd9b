#pragma once

#include "ic/certificate/certificate_verifier.h"

#include <cstdint>
#include <span>

namespace ic::detail {

using BlsVerifier = bool (*)(std::span<const std::uint8_t> publicKeyG2,
                             std::span<const std::uint8_t> message,
                             std::span<const std::uint8_t> signatureG1);

// The checks of verifyCertificate with the BLS verification passed in; the library
// itself always passes the real one (certificate_verifier.cpp).
void verifyCertificateWith(const Certificate& certificate, const CertificateCheck& check,
                           BlsVerifier blsVerify);

// The 96-byte G2 key of a DER-wrapped BLS12-381 public key.
QByteArray blsKeyFromDer(QByteArrayView der);

} // namespace ic::detail
