// The remote log spool's reader on arbitrary bytes: what a crash, a full disk or anything
// else may have left in the file.
#include "core/storage/log_spool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const norvane::LogSpool::Contents contents = norvane::LogSpool::parse(bytes);
    // The readable start never reaches past the input, and what was read came from it.
    if (contents.validBytes > bytes.size() ||
        (contents.problem.isEmpty() && contents.validBytes != bytes.size() && !bytes.isEmpty() &&
         bytes.size() >= norvane::LogSpool::magic.size())) {
        std::abort();
    }
    for (const auto& entry : contents.entries) {
        (void)norvane::LogSpool::entryBytes(entry);
    }
    return 0;
}
