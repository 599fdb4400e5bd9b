/*
 * Converts browser cookies to JSON objects and back, so that they can travel inside a node profile
 * and wait in the store after a restore. The writing side puts out each attribute under a fixed
 * key. The reading side treats the object as outside input: it decodes and checks the required
 * fields first, builds the cookie only when they pass, and gives up on the whole cookie when an
 * attribute does not fit. Both sides share the key constants, so renaming one makes objects
 * written earlier unreadable.
 */
#include "feature/backup/cookie_json.h"

#include <QDateTime>

namespace norvane {

namespace {

// Counted on the JSON text. Name and value are base64 there, so 4096 characters hold at most 3072
// bytes.
constexpr qsizetype partLimit = 4096;

const QString nameKey = QStringLiteral("name");
const QString valueKey = QStringLiteral("value");
const QString domainKey = QStringLiteral("domain");
const QString pathKey = QStringLiteral("path");
const QString expiresKey = QStringLiteral("expires");
const QString secureKey = QStringLiteral("secure");
const QString httpOnlyKey = QStringLiteral("httpOnly");
const QString sameSiteKey = QStringLiteral("sameSite");

QString sameSiteText(QNetworkCookie::SameSite policy) {
    switch (policy) {
    case QNetworkCookie::SameSite::None:
        return QStringLiteral("none");
    case QNetworkCookie::SameSite::Lax:
        return QStringLiteral("lax");
    case QNetworkCookie::SameSite::Strict:
        return QStringLiteral("strict");
    case QNetworkCookie::SameSite::Default:
        break;
    }
    return QStringLiteral("default");
}

std::optional<QByteArray> bytes(const QJsonValue& value) {
    if (!value.isString() || value.toString().size() > partLimit) {
        return std::nullopt;
    }
    // Strict decoding matters: by default Qt skips characters outside the alphabet and would
    // return altered bytes as if they were good.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional(decoded.decoded) : std::nullopt;
}

bool isShortText(const QJsonValue& value) {
    return value.isString() && value.toString().size() <= partLimit;
}

} // namespace

QJsonObject cookieToJson(const QNetworkCookie& cookie) {
    // Name and value are raw bytes while JSON strings are Unicode text; base64 carries them
    // through unchanged.
    QJsonObject object{{nameKey, QString::fromLatin1(cookie.name().toBase64())},
                       {valueKey, QString::fromLatin1(cookie.value().toBase64())},
                       {domainKey, cookie.domain()},
                       {pathKey, cookie.path()},
                       {secureKey, cookie.isSecure()},
                       {httpOnlyKey, cookie.isHttpOnly()},
                       {sameSiteKey, sameSiteText(cookie.sameSitePolicy())}};
    if (!cookie.isSessionCookie()) {
        object.insert(expiresKey, cookie.expirationDate().toMSecsSinceEpoch());
    }
    return object;
}

std::optional<QNetworkCookie> cookieFromJson(const QJsonObject& object) {
    const auto name = bytes(object.value(nameKey));
    const auto value = bytes(object.value(valueKey));
    // A missing key gives an undefined value, which fails these type checks too. An empty value is
    // accepted, an empty name is not.
    if (!name || name->isEmpty() || !value || !isShortText(object.value(domainKey)) ||
        !isShortText(object.value(pathKey)) || !object.value(secureKey).isBool() ||
        !object.value(httpOnlyKey).isBool() || !object.value(sameSiteKey).isString()) {
        return std::nullopt;
    }
    QNetworkCookie cookie(*name, *value);
    cookie.setDomain(object.value(domainKey).toString());
    cookie.setPath(object.value(pathKey).toString());
    cookie.setSecure(object.value(secureKey).toBool());
    cookie.setHttpOnly(object.value(httpOnlyKey).toBool());
    const QString sameSite = object.value(sameSiteKey).toString();
    if (sameSite == u"none") {
        cookie.setSameSitePolicy(QNetworkCookie::SameSite::None);
    } else if (sameSite == u"lax") {
        cookie.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
    } else if (sameSite == u"strict") {
        cookie.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
    } else if (sameSite != u"default") {
        // "default" needs no setter, as a new cookie already has that policy; an unknown word
        // refuses the cookie.
        return std::nullopt;
    }
    const QJsonValue expires = object.value(expiresKey);
    // No expiry leaves a session cookie. Something other than a number, such as a string or null,
    // refuses the cookie.
    if (expires.isDouble()) {
        cookie.setExpirationDate(
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(expires.toDouble()), Qt::UTC));
    } else if (!expires.isUndefined()) {
        return std::nullopt;
    }
    return cookie;
}

} // namespace norvane
