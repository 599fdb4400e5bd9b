#include "feature/utils/scraper_utils.h"

#include <QRegularExpression>

namespace norvane {

QString cleanHtml(const QString& html) {
    static const QRegularExpression lineFeeds(QStringLiteral("\n+"));
    static const QRegularExpression whiteSpaceRuns(QStringLiteral("\\s{2,}"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression betweenTags(QStringLiteral(">\\s+<"),
                                                QRegularExpression::UseUnicodePropertiesOption);

    QString text = html;
    text.replace(QStringLiteral("\\u003C"), QStringLiteral("<"));
    text.replace(QStringLiteral("\\u003E"), QStringLiteral(">"));
    text.remove(QStringLiteral("\\n"));
    text.remove(QStringLiteral("\\\\"));
    text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    if (text.startsWith(u'"')) {
        text.remove(0, 1);
    }
    if (text.endsWith(u'"')) {
        text.chop(1);
    }
    text.replace(lineFeeds, QString());
    text.replace(whiteSpaceRuns, QStringLiteral(" "));
    text.replace(betweenTags, QStringLiteral("><"));
    return text.trimmed();
}

} // namespace norvane
