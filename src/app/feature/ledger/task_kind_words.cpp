/*
 * Turns a task kind code into a short display word by exact, case-sensitive comparison, keeping an
 * empty kind apart from an unknown one.
 */
#include "feature/ledger/task_kind_words.h"

namespace norvane {

QString taskKindInWords(const QString& kind) {
    if (kind.isEmpty()) {
        return {};
    }
    if (kind == u"TWITTER_POST") {
        return QStringLiteral("Post");
    }
    if (kind == u"TWITTER_PROFILE") {
        return QStringLiteral("Profile");
    }
    if (kind == u"TWITTER_FOLLOW_LIST") {
        return QStringLiteral("Follow list");
    }
    return QStringLiteral("Page");
}

} // namespace norvane
