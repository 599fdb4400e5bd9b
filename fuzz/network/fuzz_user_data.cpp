// The account summary as the client reads an answer: the body decoded as JSON, then the
// record; both refuse bad input with an error.
#include "core/network/response_decoding.h"
#include "feature/home/data/entities/user_data_entity.h"

#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QJsonValue body = norvane::decodeJsonBody(bytes);
        const norvane::UserDataEntity entity = norvane::UserDataEntity::fromJson(body.toObject());
        // The figures written back read back the same.
        const auto again =
            norvane::UserDataEntity::fromJson(QJsonDocument::fromJson(entity.toJson()).object());
        if (again.balance != entity.balance || again.todaysEarnings != entity.todaysEarnings) {
            __builtin_trap();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
