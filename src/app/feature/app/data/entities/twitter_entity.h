#pragma once

#include <QJsonObject>
#include <QString>

namespace norvane {

// The linked X account. Two accounts are equal when their tokens are.
struct TwitterEntity {
    QString authToken;
    QString authTokenSecret;
    qint64 userId = 0;
    QString userName;
    QString screenName;
    QString thumbnail;

    bool operator==(const TwitterEntity& other) const {
        return authToken == other.authToken && authTokenSecret == other.authTokenSecret;
    }

    // {"authToken", "authTokenSecret", "userId", "userName", "screenName", "thumbnail"}
    QByteArray toJson() const;
    // Throws NorvaneError when a member is missing or of the wrong type.
    static TwitterEntity fromJson(const QJsonObject& json);
};

} // namespace norvane
