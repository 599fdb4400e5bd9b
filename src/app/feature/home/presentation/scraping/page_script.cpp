#include "feature/home/presentation/scraping/page_script.h"

#include "core/error/norvane_error.h"

#include <QFile>
#include <QStringBuilder>

namespace norvane {

QString pageScriptBody() {
    QFile file(QStringLiteral(":/scripts/page_script.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw NorvaneError(QStringLiteral("The page script is missing from the application"));
    }
    return QString::fromUtf8(file.readAll());
}

QString pageScript(PageScriptVariant variant) {
    QString last;
    switch (variant) {
    case PageScriptVariant::profile:
        last = QStringLiteral("getProfilePosts();");
        break;
    case PageScriptVariant::followList:
        last = QStringLiteral("getFollowList();");
        break;
    case PageScriptVariant::post:
        last = QStringLiteral("showHiddenComments();");
        break;
    }
    return pageScriptBody() % u'\n' % last;
}

} // namespace norvane
