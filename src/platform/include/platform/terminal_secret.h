#pragma once

#include "platform/norvane_platform_export.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace norvane::platform {

// Asks for a secret on the controlling terminal with `prompt`, without echoing what is
// typed; the line without its end. Nothing when there is no terminal to ask on.
NORVANE_PLATFORM_EXPORT std::optional<QByteArray> readSecretFromTerminal(const QString& prompt);

} // namespace norvane::platform
