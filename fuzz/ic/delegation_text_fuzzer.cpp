// The "del" text of a sign-in link: a delegation chain, or ic::Error.
#include "ic/error.h"
#include "ic/identity/delegation_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const ic::DelegationChain chain = ic::decodeDelegationText(
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        chain.toCbor();
    } catch (const ic::Error&) {
    }
    return 0;
}
