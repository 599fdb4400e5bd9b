// The form-encoded answers of the X token steps.
#include "feature/app/services/form_answer.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString body =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        (void)norvane::parseFormAnswer(body);
    } catch (const std::exception&) {
    }
    return 0;
}
