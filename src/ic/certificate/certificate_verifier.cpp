#include "ic/certificate/certificate_verifier.h"

#include "certificate/certificate_checks.h"

#include <ic/bls/bls12_381.h>

namespace ic {

void verifyCertificate(const Certificate& certificate, const CertificateCheck& check) {
    detail::verifyCertificateWith(certificate, check, &bls::verifySignature);
}

} // namespace ic
