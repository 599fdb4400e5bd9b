// A `getUserRewardHistory` answer in its JSON form: the records, then the 30-day history.
#include "core/network/response_decoding.h"
#include "feature/home/domain/reward_history_window.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QJsonValue answer = norvane::decodeJsonBody(bytes);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1741359600000);
        const auto history = norvane::rewardHistoryFromAnswer(answer, now, QStringLiteral("p"));
        if (history.isEmpty()) {
            __builtin_trap();
        }
        for (const auto& row : history) {
            (void)row.toJson();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
