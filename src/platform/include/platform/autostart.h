#pragma once

#include "platform/norvane_platform_export.h"

#include <QString>
#include <QStringList>

namespace norvane::platform {

// The entry that starts a program when the user signs in to this computer: a desktop
// entry in the XDG autostart folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart by
// default) on Linux, a value of the user's "Run" key in the registry on Windows.
class NORVANE_PLATFORM_EXPORT Autostart {
public:
    // `name` names the entry ("norvanenetwork": norvanenetwork.desktop on Linux),
    // `title` is what a session manager shows for it.
    Autostart(QString name, QString title);

    bool isEnabled() const;

    // Writes the entry: at sign-in `program` starts with `arguments`. False (with
    // error()) when it cannot be written, or the path cannot be written into it.
    bool enable(const QString& program, const QStringList& arguments);

    // Removes the entry; true when none is left.
    bool disable();

    // Why the last enable() or disable() failed.
    QString error() const { return _error; }

#ifndef Q_OS_WIN
    // Where the desktop entry is.
    QString entryPath() const;
#endif

private:
    QString _name;
    QString _title;
    QString _error;
};

} // namespace norvane::platform
