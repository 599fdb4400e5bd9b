#pragma once

#include "ic/certificate/hash_tree.h"
#include "ic/principal/principal.h"

#include <QByteArray>

#include <optional>

namespace ic {

// A subnet's authority to sign for part of the state: its id and the root subnet's
// certificate (as encoded) of its public key and canister ranges.
struct CertificateDelegation {
    Principal subnetId;
    QByteArray certificate;
};

// A certificate of the replicated state: CBOR {tree, signature, delegation?}.
// Parsing checks only the form; see verifyCertificate for the trust checks.
class Certificate {
public:
    // Throws ic::Error (Decode) when the bytes are not a well-formed certificate.
    static Certificate fromCbor(QByteArrayView bytes);

    const HashTree& tree() const noexcept { return m_tree; }
    const QByteArray& signature() const noexcept { return m_signature; }
    const std::optional<CertificateDelegation>& delegation() const noexcept { return m_delegation; }

    LookupResult lookup(const std::vector<QByteArray>& path) const { return m_tree.lookup(path); }
    // The certified "time" in nanoseconds since the Unix epoch; throws ic::Error
    // (Certificate) when absent or malformed.
    quint64 timeNanoseconds() const;

private:
    HashTree m_tree;
    QByteArray m_signature;
    std::optional<CertificateDelegation> m_delegation;
};

} // namespace ic
