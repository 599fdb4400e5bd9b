// The error log's readers on arbitrary bytes: the file and the journal beside it.
#include "core/logger/error_logger.h"

#include <QJsonObject>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonArray records = norvane::ErrorLogger::parseRecords(bytes);
    for (const auto& record : records) {
        (void)record.toObject().value(QStringLiteral("message")).toString();
    }
    const QJsonArray journal = norvane::ErrorLogger::parseJournal(bytes);
    (void)norvane::ErrorLogger::newest(journal, 100, 4096);
    return 0;
}
