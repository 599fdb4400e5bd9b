#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QString>

namespace norvane {

// What a node profile holds: the node's identity and X account as the encrypted store
// keeps them (the device key pair, or the delegation chain with its session key; the X
// session), and the X sign-in of the browser profile as the cookie store's cookies of X's
// sites. The principal and the creation time are also in the file's clear header.
struct NodeProfile {
    QString principal;
    QDateTime createdAt;
    QHash<QString, QString> storeValues;
    QList<QNetworkCookie> xCookies;

    bool operator==(const NodeProfile&) const = default;
};

} // namespace norvane
