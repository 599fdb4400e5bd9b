// Candid messages decoded by their own types and by the result types of every
// FieldsMethod.idl method: decoded, or refused with ic::Error.
#include "ic/candid/decoder.h"
#include "ic/candid/fields_method.h"
#include "ic/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        ic::candid::decodeArguments(message);
    } catch (const ic::Error&) {
    }
    const auto& service = ic::candid::fieldsMethodService();
    for (const auto& method : service.methods()) {
        try {
            ic::candid::decodeArguments(message, service.types(), method.results);
        } catch (const ic::Error&) {
        }
        try {
            ic::candid::decodeArguments(message, service.types(), method.arguments);
        } catch (const ic::Error&) {
        }
    }
    return 0;
}
