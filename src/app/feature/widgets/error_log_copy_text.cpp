#include "feature/widgets/error_log_copy_text.h"

#include <QStringList>

namespace norvane {

namespace {

QString valueOr(const QVariantMap& record, const QString& key, const QString& fallback) {
    const auto found = record.constFind(key);
    if (found == record.constEnd() || !found->isValid() || found->isNull()) {
        return fallback;
    }
    return found->toString();
}

} // namespace

QString errorLogCopyText(const QVariantMap& record) {
    const QString time =
        valueOr(record, QStringLiteral("timestamp"), QStringLiteral("Unknown time"));
    const QString message =
        valueOr(record, QStringLiteral("message"), QStringLiteral("No message"));
    const QString trace = valueOr(record, QStringLiteral("trace"), QStringLiteral("No trace"));
    const QStringList lines = {
        QStringLiteral("📋 Error Log"),
        QString(22, QChar(0x2500)),
        QStringLiteral("🕒 Time:"),
        time,
        QString(),
        QStringLiteral("💬 Message:"),
        message,
        QString(),
        QStringLiteral("🧵 Trace:"),
        trace + u'\n',
    };
    return lines.join(u'\n').trimmed();
}

} // namespace norvane
