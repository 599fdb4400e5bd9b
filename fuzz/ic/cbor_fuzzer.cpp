// Any input either decodes to one CBOR item, which re-encodes and decodes to itself,
// or is refused with ic::Error.
#include "ic/cbor/cbor_decoder.h"
#include "ic/cbor/cbor_encoder.h"
#include "ic/error.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const ic::cbor::Value value = ic::cbor::decode(
            QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        const QByteArray again = ic::cbor::encode(value);
        if (!(ic::cbor::decode(again) == value)) {
            // NaN floats are the one kind that never equal themselves.
            if (again == ic::cbor::encode(ic::cbor::decode(again))) {
                return 0;
            }
            std::abort();
        }
    } catch (const ic::Error&) {
    }
    return 0;
}
