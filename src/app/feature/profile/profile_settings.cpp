#include "feature/profile/profile_settings.h"

#include <QStandardPaths>

namespace norvane {

namespace {

const QString resumeKey = QStringLiteral("node/resumeAfterRestart");
const QString leftOnKey = QStringLiteral("node/leftOn");
const QString trayKey = QStringLiteral("window/keepRunningInTray");
const QString keepTryingKey = QStringLiteral("node/keepTryingOnFailure");

} // namespace

ProfileSettings::ProfileSettings(const QString& filePath, QObject* parent)
    : QObject(parent)
    , _settings(filePath, QSettings::IniFormat) {}

QString ProfileSettings::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/settings.ini");
}

bool ProfileSettings::resumeNodeAfterRestart() const {
    return _settings.value(resumeKey, true).toBool();
}

void ProfileSettings::setResumeNodeAfterRestart(bool resume) {
    if (resume != resumeNodeAfterRestart()) {
        write(resumeKey, resume);
        Q_EMIT changed();
    }
}

bool ProfileSettings::keepRunningInTray() const {
    return _settings.value(trayKey, false).toBool();
}

void ProfileSettings::setKeepRunningInTray(bool keep) {
    if (keep != keepRunningInTray()) {
        write(trayKey, keep);
        Q_EMIT changed();
    }
}

bool ProfileSettings::keepTryingOnFailure() const {
    return _settings.value(keepTryingKey, true).toBool();
}

void ProfileSettings::setKeepTryingOnFailure(bool keep) {
    if (keep != keepTryingOnFailure()) {
        write(keepTryingKey, keep);
        Q_EMIT changed();
    }
}

bool ProfileSettings::nodeLeftOn() const {
    return _settings.value(leftOnKey, false).toBool();
}

void ProfileSettings::setNodeLeftOn(bool on) {
    if (on != nodeLeftOn()) {
        write(leftOnKey, on);
    }
}

void ProfileSettings::write(const QString& key, bool value) {
    _settings.setValue(key, value);
    // At once, so that a crash right after does not lose it; the file is a few lines.
    _settings.sync();
}

} // namespace norvane
