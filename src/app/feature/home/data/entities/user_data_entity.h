#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace norvane {

// The account summary from the node canister's HTTP interface.
struct UserDataEntity {
    QString userPrincipalId;
    double balance = 0;
    double todaysEarnings = 0;
    QString referralCode;
    QString totalReferral = QStringLiteral("0");

    bool operator==(const UserDataEntity&) const = default;

    // A copy with either figure replaced.
    UserDataEntity copyWith(std::optional<double> balance,
                            std::optional<double> todaysEarnings) const;

    // "balance" and "todaysEarnings" are decimal texts (text that is no number reads as
    // 0); "totalReferral" may be absent or null ("0"). A value of another JSON type than
    // its key wants throws NorvaneError.
    static UserDataEntity fromJson(const QJsonObject& json);
    // The same keys; the figures as their shortest texts ("3.0").
    QByteArray toJson() const;
};

} // namespace norvane
