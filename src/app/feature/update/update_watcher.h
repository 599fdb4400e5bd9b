#pragma once

#include "norvane_app_export.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace norvane {

// Notices that the installed package was upgraded under the running client (apt replaced
// the program while it ran) by the version file the package installs. The running version
// is the one installed when the client started; "pending" once the file names a newer one.
// It never installs anything itself; restartNow() ends the client as quitting does and
// starts the new program (a node left on comes back on there).
class NORVANE_APP_EXPORT UpdateWatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
public:
    // `runningVersion` counts when the file is missing at start (a program run from
    // elsewhere than its package).
    UpdateWatcher(QString versionFile, QString runningVersion, QObject* parent = nullptr);

    bool pending() const { return !_installedVersion.isEmpty(); }
    // The newer installed version, or empty.
    QString version() const { return _installedVersion; }
    // "Norvane Network was updated to X. Restart to use it.", or empty.
    QString notice() const;

    // What "Restart now" does.
    void setRestarter(std::function<void()> restart) { _restart = std::move(restart); }
    Q_INVOKABLE void restartNow();

    // Looks at the file now (the watcher calls it a moment after a change).
    void check();

Q_SIGNALS:
    void changed();

private:
    void watch();

    QString _versionFile;
    QString _runningVersion;
    QString _installedVersion;
    QFileSystemWatcher _watcher;
    // A package manager replaces the file in steps; look once they settled.
    QTimer _settle;
    std::function<void()> _restart;
};

} // namespace norvane
