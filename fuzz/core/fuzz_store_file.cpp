// The store file reader on arbitrary bytes: the first 32 bytes are the key, the rest
// the file (its header read alone, then the whole). Encrypting a fuzzed object too
// reaches the JSON checks behind the cipher.
#include "core/storage/store_file_format.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 32) {
        return 0;
    }
    const QByteArray key(reinterpret_cast<const char*>(data), 32);
    const QByteArray rest(reinterpret_cast<const char*>(data) + 32,
                          static_cast<qsizetype>(size - 32));
    try {
        norvane::storeFile::keySourceOf(rest);
    } catch (const std::exception&) {
    }
    try {
        norvane::storeFile::decode(key, rest);
    } catch (const std::exception&) {
    }
    try {
        // The same bytes as the plaintext of a genuine file.
        QHash<QString, QString> values{{QStringLiteral("probe"), QString::fromUtf8(rest)}};
        const auto source = size % 2 == 0 ? norvane::storeFile::KeySource::keyStore
                                          : norvane::storeFile::KeySource::keyFile;
        const QByteArray genuine = norvane::storeFile::encode(key, source, values);
        if (norvane::storeFile::keySourceOf(genuine) != source ||
            norvane::storeFile::decode(key, genuine) != values) {
            __builtin_trap();
        }
    } catch (const std::exception&) {
        __builtin_trap();
    }
    return 0;
}
