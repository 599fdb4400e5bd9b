#pragma once

#include <QString>

// Keys of the encrypted store.
namespace norvane::storeKeys {

inline const QString pubKeySaved = QStringLiteral("pubKeySaved");
inline const QString privKeySaved = QStringLiteral("privKeySaved");
inline const QString pubKey = QStringLiteral("pubKey");
inline const QString privKey = QStringLiteral("privKey");
inline const QString delegation = QStringLiteral("delegation");
inline const QString principalId = QStringLiteral("principalId");
inline const QString twitterSession = QStringLiteral("twitterSession");

} // namespace norvane::storeKeys
