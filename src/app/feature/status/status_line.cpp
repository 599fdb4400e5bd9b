#include "feature/status/status_line.h"

#include <QRegularExpression>
#include <QStringBuilder>
#include <QUrl>

namespace norvane {

namespace {

// A task's address comes from outside: shown shortened.
constexpr qsizetype shownPageLength = 60;

// "@name" when the address's first path segment is an X account name.
QString accountOf(const QUrl& url) {
    static const QRegularExpression accountName(QStringLiteral("^[A-Za-z0-9_]{1,15}$"));
    const QString first = url.path().section(QLatin1Char('/'), 1, 1);
    if (!accountName.match(first).hasMatch()) {
        return {};
    }
    return QLatin1Char('@') + first;
}

QString pageOf(const QUrl& url, const QString& text) {
    QString page =
        url.isValid() && !url.host().isEmpty() ? url.host() + url.path() : text.simplified();
    if (page.size() > shownPageLength) {
        page = page.left(shownPageLength - 1) + QChar(0x2026);
    }
    return page;
}

QString taskText(const QString& kind, const QString& address) {
    const QUrl url(address);
    const QString account = accountOf(url);
    if (!account.isEmpty()) {
        if (kind == QLatin1String("TWITTER_POST")) {
            return QStringLiteral("Working on a post of ") + account;
        }
        if (kind == QLatin1String("TWITTER_PROFILE")) {
            return QStringLiteral("Working on the profile of ") + account;
        }
        if (kind == QLatin1String("TWITTER_FOLLOW_LIST")) {
            return QStringLiteral("Working on the follow list of ") + account;
        }
    }
    const QString page = pageOf(url, address);
    return page.isEmpty() ? QStringLiteral("Working on a task")
                          : QStringLiteral("Working on the page ") + page;
}

} // namespace

QString nextTryText(qint64 seconds) {
    if (seconds <= 0) {
        return QStringLiteral("Trying again now");
    }
    if (seconds < 120) {
        return QStringLiteral("Trying again in %1 s").arg(seconds);
    }
    return QStringLiteral("Trying again in %1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

QString statusLine(const StatusLineInputs& inputs) {
    switch (inputs.phase) {
    case NodePhase::Off:
        return QStringLiteral("The node is off");
    case NodePhase::Connecting:
        return QStringLiteral("Connecting to the network");
    case NodePhase::Offline:
        return QStringLiteral("Offline: waiting for the network");
    case NodePhase::Reconnecting: {
        const QString reason = inputs.retryReason.isEmpty()
                                   ? QStringLiteral("The connection failed")
                                   : inputs.retryReason;
        return reason % QStringLiteral(". ") % nextTryText(inputs.retryInSeconds.value_or(0));
    }
    case NodePhase::On:
        break;
    }
    if (inputs.xNeedsSignIn) {
        return QStringLiteral("Paused: X needs you to sign in again");
    }
    if (inputs.xRateLimited) {
        return QStringLiteral("Paused: X is limiting requests for a while");
    }
    if (!inputs.taskKind.isEmpty() || !inputs.taskUrl.isEmpty()) {
        return taskText(inputs.taskKind, inputs.taskUrl);
    }
    return QStringLiteral("Waiting for the next task");
}

} // namespace norvane
