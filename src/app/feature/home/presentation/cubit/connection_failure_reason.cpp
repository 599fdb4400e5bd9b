#include "feature/home/presentation/cubit/connection_failure_reason.h"

#include <QRegularExpression>

namespace norvane {

namespace {

// An error text comes from outside: only its first line, and not all of a long one.
constexpr qsizetype shownErrorLength = 120;

QString statusIn(const QString& error, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(error);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString connectionFailureReason(const QString& error) {
    // The gateway's answer to the WebSocket upgrade (QWebSocket's handshake error).
    static const QRegularExpression upgradeStatus(QStringLiteral("status code: (\\d{3})\\b"));
    // A call to the replica (the registration) answered with an HTTP error.
    static const QRegularExpression replicaStatus(
        QStringLiteral("^The replica answered HTTP (\\d{3})\\b"));
    if (const QString status = statusIn(error, upgradeStatus); !status.isEmpty()) {
        return QStringLiteral("The network refused the connection (%1)").arg(status);
    }
    if (const QString status = statusIn(error, replicaStatus); !status.isEmpty()) {
        return QStringLiteral("The network could not register the node (%1)").arg(status);
    }
    if (error.contains(QStringLiteral("Connection refused"), Qt::CaseInsensitive) ||
        error.contains(QStringLiteral("Host not found"), Qt::CaseInsensitive)) {
        return QStringLiteral("The network cannot be reached");
    }
    if (error.contains(QStringLiteral("closed"), Qt::CaseInsensitive)) {
        return connectionClosedReason();
    }
    if (error.contains(QStringLiteral("timed out"), Qt::CaseInsensitive)) {
        return QStringLiteral("The network did not answer in time");
    }
    QString shown = error.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (shown.size() > shownErrorLength) {
        shown = shown.left(shownErrorLength - 1) + QChar(0x2026);
    }
    return shown.isEmpty() ? QStringLiteral("The connection failed")
                           : QStringLiteral("The connection failed: ") + shown;
}

QString connectionClosedReason() {
    return QStringLiteral("The network closed the connection");
}

QString noNodeConnectionReason() {
    return QStringLiteral("The node service did not answer");
}

} // namespace norvane
