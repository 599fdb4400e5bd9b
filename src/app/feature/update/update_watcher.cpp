#include "feature/update/update_watcher.h"

#include "feature/update/package_version.h"

#include <QFileInfo>

namespace norvane {

namespace {
constexpr std::chrono::milliseconds settleTime{500};
}

UpdateWatcher::UpdateWatcher(QString versionFile, QString runningVersion, QObject* parent)
    : QObject(parent)
    , _versionFile(std::move(versionFile))
    , _runningVersion(readInstalledVersion(_versionFile).value_or(std::move(runningVersion))) {
    _settle.setSingleShot(true);
    _settle.setInterval(settleTime);
    connect(&_settle, &QTimer::timeout, this, &UpdateWatcher::check);
    // The folder too: a package manager renames a new file over the old one.
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, &_settle,
            qOverload<>(&QTimer::start));
    connect(&_watcher, &QFileSystemWatcher::fileChanged, &_settle, qOverload<>(&QTimer::start));
    watch();
}

QString UpdateWatcher::notice() const {
    if (!pending()) {
        return {};
    }
    return QStringLiteral("Norvane Network was updated to %1. Restart to use it.")
        .arg(_installedVersion);
}

void UpdateWatcher::restartNow() {
    if (pending() && _restart) {
        _restart();
    }
}

void UpdateWatcher::check() {
    watch();
    const std::optional<QString> installed = readInstalledVersion(_versionFile);
    const QString newer = installed && compareDebianVersions(*installed, _runningVersion) > 0
                              ? *installed
                              : QString();
    if (newer != _installedVersion) {
        _installedVersion = newer;
        Q_EMIT changed();
    }
}

void UpdateWatcher::watch() {
    const QString folder = QFileInfo(_versionFile).absolutePath();
    if (QFileInfo::exists(folder) && !_watcher.directories().contains(folder)) {
        _watcher.addPath(folder);
    }
    // A replaced file drops out of the watch; it is added again here.
    if (QFileInfo::exists(_versionFile) && !_watcher.files().contains(_versionFile)) {
        _watcher.addPath(_versionFile);
    }
}

} // namespace norvane
