// The node profile file reader on arbitrary bytes: its header alone, then the whole file
// with a fixed passphrase. A file that names a costly key derivation is refused by the
// reader's bounds before any work; inputs naming more than a small cost are skipped so
// that the fuzzer spends its time on the parser, not on Argon2.
#include "feature/backup/node_profile_file.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace norvane::nodeProfileFile;
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Header header;
    try {
        header = readHeader(file);
    } catch (const Error&) {
        return 0;
    } catch (const std::exception&) {
        __builtin_trap();
    }
    if (header.cost.passes > 2 || header.cost.memoryKiB > 2048) {
        return 0;
    }
    try {
        open(file, QByteArrayLiteral("fuzz"));
    } catch (const Error&) {
    }
    return 0;
}
