// Certificates: parsed, searched and verified (against a fixed root key), or refused
// with ic::Error.
#include "ic/certificate/certificate_verifier.h"
#include "ic/certificate/request_status.h"
#include "ic/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const ic::Certificate certificate = ic::Certificate::fromCbor(
            QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        certificate.tree().digest();
        ic::RequestStatus::fromCertificate(certificate, QByteArray(32, '\xab'));
        ic::CertificateCheck check;
        check.rootKey =
            QByteArray::fromHex("308182301d060d2b0601040182dc7c0503010201060c2b0601040182dc7c050302"
                                "010361008d3ef32560bbf5e4b68778b52de660d1"
                                "49779d3f947f254f8461242506874939a582f71b8159f92f2236fcf7a44489040f"
                                "ec31b8b5e90ab833039ed9204945d8bbe7b578"
                                "6550ec0d0e6d3329615b5413401caed6559a03e798be25ca3f186540");
        check.effectiveCanisterId =
            ic::Principal::fromBytes(QByteArray::fromHex("80000000001000010101"));
        check.nowMilliseconds = 1718000000000;
        ic::verifyCertificate(certificate, check);
    } catch (const ic::Error&) {
    }
    return 0;
}
