#pragma once

#include "ic/certificate/certificate.h"
#include "ic/principal/principal.h"

#include <QByteArray>

#include <chrono>

namespace ic {

// What a certificate must satisfy to be trusted.
struct CertificateCheck {
    QByteArray rootKey;            // DER BLS12-381 public key of the root subnet
    Principal effectiveCanisterId; // a subnet delegation must cover this canister
    qint64 nowMilliseconds = 0;    // the caller's clock, corrected by any known offset
    bool checkTime = true;         // false only when learning the time itself
    std::chrono::milliseconds maxAge = std::chrono::minutes(5);
};

// Verifies the certificate: the BLS signature over "\x0Dic-state-root" and the tree's
// root hash, by the root key or by a subnet key that the root subnet certifies for a
// canister range containing the effective canister (one level of delegation only),
// and a certified time within the freshness window. Throws ic::Error (Certificate)
// naming the first failed check.
void verifyCertificate(const Certificate& certificate, const CertificateCheck& check);

} // namespace ic
