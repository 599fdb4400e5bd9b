#include "certificate/certificate_checks.h"

#include "ic/cbor/cbor_decoder.h"
#include "ic/error.h"

namespace ic::detail {

namespace {

const QByteArray kBlsDerPrefix = QByteArray::fromHex(
    "308182301d060d2b0601040182dc7c0503010201060c2b0601040182dc7c05030201036100");
const QByteArray kStateRootSeparator = QByteArrayLiteral("\x0D"
                                                         "ic-state-root");
constexpr qsizetype kBlsKeySize = 96;
constexpr qsizetype kBlsSignatureSize = 48;
constexpr std::chrono::milliseconds kMaxFutureSkew = std::chrono::minutes(5);
// A subnet delegation is long-lived; it only has to be reasonably recent.
constexpr std::chrono::milliseconds kDelegationMaxAge = std::chrono::hours(24 * 30);

[[noreturn]] void untrusted(const QString& reason) {
    throw Error(ErrorKind::Certificate, u"Certificate verification failed: " + reason);
}

std::span<const std::uint8_t> asSpan(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<size_t>(bytes.size())};
}

void checkTime(const Certificate& certificate, const CertificateCheck& check) {
    quint64 certifiedNs = 0;
    try {
        certifiedNs = certificate.timeNanoseconds();
    } catch (const Error& error) {
        untrusted(error.message());
    }
    const auto certifiedMs = static_cast<qint64>(certifiedNs / 1'000'000);
    if (!check.checkTime) {
        return;
    }
    if (certifiedMs < check.nowMilliseconds - check.maxAge.count()) {
        untrusted(QStringLiteral("it is too old (certified %1 ms before now)")
                      .arg(check.nowMilliseconds - certifiedMs));
    }
    if (certifiedMs > check.nowMilliseconds + kMaxFutureSkew.count()) {
        untrusted(QStringLiteral("its time lies %1 ms in the future")
                      .arg(certifiedMs - check.nowMilliseconds));
    }
}

bool rangesContain(const QByteArray& encodedRanges, const Principal& canister) {
    cbor::Value ranges;
    try {
        ranges = cbor::decode(encodedRanges);
    } catch (const Error&) {
        untrusted(QStringLiteral("the canister ranges are malformed"));
    }
    const auto* list = ranges.asArray();
    if (list == nullptr) {
        untrusted(QStringLiteral("the canister ranges are malformed"));
    }
    for (const cbor::Value& range : *list) {
        const auto* bounds = range.asArray();
        if (bounds == nullptr || bounds->size() != 2 || !(*bounds)[0].isBytes() ||
            !(*bounds)[1].isBytes() || (*bounds)[0].asBytes()->size() > Principal::kMaxLength ||
            (*bounds)[1].asBytes()->size() > Principal::kMaxLength) {
            untrusted(QStringLiteral("the canister ranges are malformed"));
        }
        const Principal low = Principal::fromBytes(*(*bounds)[0].asBytes());
        const Principal high = Principal::fromBytes(*(*bounds)[1].asBytes());
        if (low <= canister && canister <= high) {
            return true;
        }
    }
    return false;
}

void verifyWith(const Certificate& certificate, const CertificateCheck& check,
                BlsVerifier blsVerify, bool isDelegation);

// Verifies the subnet delegation and returns the subnet's DER public key.
QByteArray delegatedKey(const CertificateDelegation& delegation, const CertificateCheck& check,
                        BlsVerifier blsVerify) {
    Certificate inner;
    try {
        inner = Certificate::fromCbor(delegation.certificate);
    } catch (const Error& error) {
        untrusted(u"its delegation is malformed (" + error.message() + u')');
    }
    if (inner.delegation()) {
        untrusted(QStringLiteral("its delegation is itself delegated"));
    }
    CertificateCheck delegationCheck = check;
    delegationCheck.maxAge = kDelegationMaxAge;
    verifyWith(inner, delegationCheck, blsVerify, true);

    const QByteArray subnet = delegation.subnetId.bytes();
    const LookupResult ranges =
        inner.lookup({QByteArrayLiteral("subnet"), subnet, QByteArrayLiteral("canister_ranges")});
    if (!ranges.found()) {
        untrusted(u"the delegation has no canister ranges for subnet " +
                  delegation.subnetId.toText());
    }
    if (!rangesContain(ranges.value, check.effectiveCanisterId)) {
        untrusted(u"subnet " + delegation.subnetId.toText() + u" is not authorised for canister " +
                  check.effectiveCanisterId.toText());
    }
    const LookupResult key =
        inner.lookup({QByteArrayLiteral("subnet"), subnet, QByteArrayLiteral("public_key")});
    if (!key.found()) {
        untrusted(u"the delegation has no public key for subnet " + delegation.subnetId.toText());
    }
    return key.value;
}

void verifyWith(const Certificate& certificate, const CertificateCheck& check,
                BlsVerifier blsVerify, bool isDelegation) {
    const QByteArray rootHash = certificate.tree().digest();
    QByteArray derKey = check.rootKey;
    if (const auto& delegation = certificate.delegation()) {
        derKey = delegatedKey(*delegation, check, blsVerify);
    }
    QByteArray key;
    try {
        key = blsKeyFromDer(derKey);
    } catch (const Error&) {
        untrusted(isDelegation || !certificate.delegation()
                      ? QStringLiteral("the root key is not a DER BLS12-381 key")
                      : QStringLiteral("the subnet key is not a DER BLS12-381 key"));
    }
    checkTime(certificate, check);
    const QByteArray& signature = certificate.signature();
    if (signature.size() != kBlsSignatureSize) {
        untrusted(QStringLiteral("the signature is not 48 bytes"));
    }
    const QByteArray message = kStateRootSeparator + rootHash;
    if (!blsVerify(asSpan(key), asSpan(message), asSpan(signature))) {
        untrusted(QStringLiteral("the signature does not verify"));
    }
}

} // namespace

QByteArray blsKeyFromDer(QByteArrayView der) {
    if (der.size() != kBlsDerPrefix.size() + kBlsKeySize || !der.startsWith(kBlsDerPrefix)) {
        throw Error(ErrorKind::InvalidInput, QStringLiteral("Not a DER BLS12-381 public key"));
    }
    return der.sliced(kBlsDerPrefix.size()).toByteArray();
}

void verifyCertificateWith(const Certificate& certificate, const CertificateCheck& check,
                           BlsVerifier blsVerify) {
    verifyWith(certificate, check, blsVerify, false);
}

} // namespace ic::detail
