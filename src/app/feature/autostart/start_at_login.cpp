#include "feature/autostart/start_at_login.h"

#include "core/logger/log.h"

#include <QCoreApplication>

namespace norvane {

StartAtLogin::StartAtLogin(QObject* parent)
    : QObject(parent)
    , _autostart(QStringLiteral("norvanenetwork"), QStringLiteral("Norvane Network")) {}

void StartAtLogin::setEnabled(bool enabled) {
    const bool done = enabled ? _autostart.enable(QCoreApplication::applicationFilePath(),
                                                  {QStringLiteral("--minimized")})
                              : _autostart.disable();
    _error = done ? QString() : _autostart.error();
    if (!done) {
        Log::info(u"Start at sign-in not changed: " + _error);
    }
    Q_EMIT changed();
}

} // namespace norvane
