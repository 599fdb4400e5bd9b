#include "feature/home/data/entities/user_data_entity.h"

#include "feature/home/data/entities/decimal_text.h"
#include "feature/home/data/entities/json_reading.h"

namespace norvane {

namespace {

constexpr QStringView record = u"The account summary";

} // namespace

UserDataEntity UserDataEntity::copyWith(std::optional<double> newBalance,
                                        std::optional<double> newTodaysEarnings) const {
    UserDataEntity copy = *this;
    copy.balance = newBalance.value_or(balance);
    copy.todaysEarnings = newTodaysEarnings.value_or(todaysEarnings);
    return copy;
}

UserDataEntity UserDataEntity::fromJson(const QJsonObject& json) {
    return UserDataEntity{
        json::requiredText(json, QStringLiteral("user_principal_id"), record),
        parseDecimalText(json::requiredText(json, QStringLiteral("balance"), record)),
        parseDecimalText(json::requiredText(json, QStringLiteral("todaysEarnings"), record)),
        json::requiredText(json, QStringLiteral("referralCode"), record),
        json::optionalText(json, QStringLiteral("totalReferral"), record, QStringLiteral("0")),
    };
}

QByteArray UserDataEntity::toJson() const {
    // Written by hand to keep the keys in their documented order.
    const QString text = u"{\"user_principal_id\":" % json::jsonText(userPrincipalId) %
                         u",\"balance\":" % json::jsonText(shortestRealText(balance)) %
                         u",\"todaysEarnings\":" %
                         json::jsonText(shortestRealText(todaysEarnings)) % u",\"referralCode\":" %
                         json::jsonText(referralCode) % u",\"totalReferral\":" %
                         json::jsonText(totalReferral) % u'}';
    return text.toUtf8();
}

} // namespace norvane
