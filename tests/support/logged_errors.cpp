/*
 * Collects the message field of each record in the local error log, blocking until the
 * asynchronous read finishes.
 */
#include "logged_errors.h"

#include "core/logger/error_logger.h"

#include "core/async/task.h"
#include <QJsonArray>
#include <QJsonObject>

namespace norvane::test {

QStringList loggedErrors() {
    QStringList messages;
    const QJsonArray records = QCoro::waitFor(ErrorLogger::readLogs());
    for (const QJsonValue& record : records) {
        messages.append(record.toObject().value(u"message").toString());
    }
    return messages;
}

} // namespace norvane::test
