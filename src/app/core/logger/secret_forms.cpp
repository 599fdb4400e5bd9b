#include "core/logger/secret_forms.h"

#include <QUrl>

namespace norvane {

namespace {

QString jsonEscaped(const QString& text, bool asciiOnly) {
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            escaped += QStringLiteral("\\\"");
            break;
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\b':
            escaped += QStringLiteral("\\b");
            break;
        case u'\f':
            escaped += QStringLiteral("\\f");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || (asciiOnly && c.unicode() > 0x7e)) {
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

} // namespace

QStringList secretForms(const QString& secret) {
    if (secret.isEmpty()) {
        return {};
    }
    const QByteArray bytes = secret.toUtf8();
    QStringList forms{secret, jsonEscaped(secret, false), jsonEscaped(secret, true)};
    // RFC 3986's unreserved characters kept, and JavaScript's encodeURIComponent's.
    for (const QByteArray& kept : {QByteArray(), QByteArrayLiteral("!'()*")}) {
        const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(secret, kept));
        forms << percent << QString(percent).replace(QStringLiteral("%20"), QStringLiteral("+"));
    }
    for (const auto options : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        forms << QString::fromLatin1(bytes.toBase64(options))
              << QString::fromLatin1(bytes.toBase64(options | QByteArray::OmitTrailingEquals));
    }
    forms << QString::fromLatin1(bytes.toHex());
    forms.removeDuplicates();
    return forms;
}

} // namespace norvane
