#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <utility>

namespace norvane {

// OAuth parameters of one request, in insertion order.
using OAuthParams = QList<std::pair<QString, QString>>;

// The OAuth 1.0a HMAC-SHA1 signature of one request, as the client and the X API
// compute it: the request's OAuth parameters and the query parameters of its address,
// encoded and sorted, form the base string with the method and the base address.
class Signature {
public:
    Signature(QString url, QString method, OAuthParams params, QString consumerSecret,
              QString oauthTokenSecret);

    // Base64 of HMAC-SHA1(signing key, base string).
    QString signatureHmacSha1() const;
    // The signature base string.
    QString signatureDate() const;
    // The signing key: the encoded consumer secret, "&", the encoded token secret.
    QString getSignatureKey() const;

    // The parameters, then the address's query parameters (decoded once), each key and
    // value encoded; a name met twice keeps its last value. Sorted by key.
    static QMap<QString, QString> encodeParams(const QUrl& uri, const OAuthParams& params);
    // METHOD "&" encoded base address "&" encoded parameter text.
    static QString appendParams(const QString& method, const QUrl& uri, const QString& paramText);
    // Scheme "://" host, the port when it is not the scheme's default, and the path.
    static QString baseAddress(const QUrl& uri);
    static QString hmacSha1Base64(const QString& key, const QString& text);

private:
    QString _url;
    QString _method;
    OAuthParams _params;
    QString _consumerSecret;
    QString _oauthTokenSecret;
};

} // namespace norvane
