#pragma once

#include "platform/autostart.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The profile setting "Start when I sign in to this computer": whether this program's
// start entry exists, and writing or removing it. The entry starts the program with
// --minimized.
class StartAtLogin : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StartAtLoginSetting)
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY changed)
    // Why the last change failed; empty when it did not.
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    explicit StartAtLogin(QObject* parent = nullptr);

    bool isEnabled() const { return _autostart.isEnabled(); }
    void setEnabled(bool enabled);
    QString error() const { return _error; }

Q_SIGNALS:
    void changed();

private:
    platform::Autostart _autostart;
    QString _error;
};

} // namespace norvane
