#include "feature/widgets/error_log_model.h"

#include "core/error/norvane_error.h"
#include "core/logger/error_logger.h"
#include "core/logger/log.h"
#include "feature/widgets/error_log_copy_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace norvane {

QString ErrorLogModel::copyText(const QVariantMap& record) {
    return errorLogCopyText(record);
}

QCoro::Task<void> ErrorLogModel::loadLogs() {
    const QPointer<ErrorLogModel> self(this);
    QJsonArray records;
    try {
        records = co_await ErrorLogger::readLogs();
    } catch (const std::exception&) {
        // An unreadable log reads as an empty one.
    }
    if (!self) {
        co_return;
    }
    QVariantList logs;
    logs.reserve(records.size());
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        logs.append(records.at(i).toObject().toVariantMap());
    }
    _logs = std::move(logs);
    _loaded = true;
    Q_EMIT logsChanged();
}

QCoro::Task<void> ErrorLogModel::clearLogs() {
    const QPointer<ErrorLogModel> self(this);
    try {
        co_await ErrorLogger::clearLogs();
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to clear the error log ") % errorText(e), errorTrace(e));
    }
    if (self) {
        co_await self->loadLogs();
    }
}

} // namespace norvane
