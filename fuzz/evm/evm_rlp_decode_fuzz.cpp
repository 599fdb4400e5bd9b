// Strict RLP decoding and signed legacy transactions. A strict decoder accepts only canonical
// encodings, so whatever decodes must encode back to the very same bytes.
#include <evm/error.h>
#include <evm/rlp_item.h>
#include <evm/signed_transaction.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const evm::RlpItem item = evm::RlpItem::decode(input);
        if (item.encode() != input) {
            std::abort();
        }
    } catch (const evm::Error&) {
    }
    try {
        const evm::SignedTransaction transaction = evm::SignedTransaction::decode(input);
        if (transaction.raw() != input) {
            std::abort();
        }
        transaction.hash();
        try {
            transaction.sender();
        } catch (const evm::Error&) {
        }
    } catch (const evm::Error&) {
    }
    return 0;
}
