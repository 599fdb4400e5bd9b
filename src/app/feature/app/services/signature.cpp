#include "feature/app/services/signature.h"

#include "feature/app/services/percent_encoding.h"

#include <QMessageAuthenticationCode>
#include <QStringList>
#include <QUrlQuery>

namespace norvane {

Signature::Signature(QString url, QString method, OAuthParams params, QString consumerSecret,
                     QString oauthTokenSecret)
    : _url(std::move(url))
    , _method(std::move(method))
    , _params(std::move(params))
    , _consumerSecret(std::move(consumerSecret))
    , _oauthTokenSecret(std::move(oauthTokenSecret)) {}

QString Signature::signatureHmacSha1() const {
    return hmacSha1Base64(getSignatureKey(), signatureDate());
}

QString Signature::signatureDate() const {
    const QUrl uri(_url);
    const QMap<QString, QString> encoded = encodeParams(uri, _params);
    QStringList entries;
    for (auto it = encoded.cbegin(); it != encoded.cend(); ++it) {
        entries.append(it.key() % u'=' % it.value());
    }
    return appendParams(_method, uri, entries.join(u'&'));
}

QString Signature::getSignatureKey() const {
    return percentEncode(_consumerSecret) % u'&' % percentEncode(_oauthTokenSecret);
}

QMap<QString, QString> Signature::encodeParams(const QUrl& uri, const OAuthParams& params) {
    // QMap orders its keys by UTF-16 code units, the order the base string wants.
    QMap<QString, QString> encoded;
    for (const auto& [key, value] : params) {
        encoded.insert(percentEncode(key), percentEncode(value));
    }
    const auto queryItems = QUrlQuery(uri).queryItems(QUrl::FullyDecoded);
    for (const auto& [name, value] : queryItems) {
        encoded.insert(percentEncode(name), percentEncode(value));
    }
    return encoded;
}

QString Signature::appendParams(const QString& method, const QUrl& uri, const QString& paramText) {
    return method.toUpper() % u'&' % percentEncode(baseAddress(uri)) % u'&' %
           percentEncode(paramText);
}

QString Signature::baseAddress(const QUrl& uri) {
    const QString scheme = uri.scheme().toLower();
    const int defaultPort = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    const int port = uri.port();
    const QString portText =
        port != -1 && port != defaultPort ? u':' % QString::number(port) : QString();
    return scheme % u"://" % uri.host(QUrl::FullyEncoded) % portText % uri.path(QUrl::FullyEncoded);
}

QString Signature::hmacSha1Base64(const QString& key, const QString& text) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1)
            .toBase64());
}

} // namespace norvane
