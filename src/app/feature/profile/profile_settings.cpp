/*
 * Holds the settings in memory as a map of texts, loaded once in the constructor. The getters read
 * that map with a default for a missing key, and the setters go through write, which updates the
 * map and then replaces the whole file from it. Memory therefore changes even when the save fails,
 * and lastError tells of the failure.
 */
#include "feature/profile/profile_settings.h"

#include "core/logger/log.h"
#include "platform/file_replacement.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringBuilder>

namespace norvane {

namespace {

// The part before the slash becomes the INI section. Renaming a key makes its saved value go
// unread, so the setting falls back to its default.
const QString resumeKey = QStringLiteral("node/resumeAfterRestart");
const QString leftOnKey = QStringLiteral("node/leftOn");
const QString trayKey = QStringLiteral("window/keepRunningInTray");
const QString keepTryingKey = QStringLiteral("node/keepTryingOnFailure");

// Keys and values written back as they were read: plain words only, as this file holds.
bool isPlain(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]*$"));
    return plain.match(text).hasMatch();
}

// The INI text of `values`, a section per group ("General" for keys without one).
QByteArray iniText(const QMap<QString, QString>& values) {
    QMap<QString, QStringList> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // For "node/leftOn" the slash is at 4, giving section "node" and the line "leftOn=true".
        // Without a slash indexOf gives -1, so mid(0) keeps the whole key.
        const qsizetype slash = it.key().indexOf(u'/');
        const QString group = slash < 0 ? QStringLiteral("General") : it.key().left(slash);
        sections[group].append(it.key().mid(slash + 1) % u'=' % it.value());
    }
    QString text;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) % u'[' % it.key() %
                QStringLiteral("]\n") % it.value().join(u'\n') % u'\n';
    }
    return text.toUtf8();
}

} // namespace

ProfileSettings::ProfileSettings(const QString& filePath, QObject* parent)
    : QObject(parent)
    , _filePath(filePath) {
    // QSettings only reads here: its own writes go through QSaveFile, whose commit
    // reports success when the disk is full.
    const QSettings file(filePath, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        const QString text = file.value(key).toString();
        // At most one slash, as iniText writes a single level of sections. For a key without a
        // slash both section calls give the key itself. An entry that fails is not held, so the
        // next write leaves it out of the file.
        if (key.count(u'/') <= 1 && isPlain(key.section(u'/', -1)) &&
            isPlain(key.section(u'/', 0, 0)) && isPlain(text)) {
            _values.insert(key, text);
        }
    }
}

// The fallback covers a missing key only; a text other than exactly "true", such as "1", reads as
// false.
bool ProfileSettings::value(const QString& key, bool fallback) const {
    const auto found = _values.constFind(key);
    return found == _values.cend() ? fallback : *found == u"true";
}

QString ProfileSettings::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/settings.ini");
}

bool ProfileSettings::resumeNodeAfterRestart() const {
    return value(resumeKey, true);
}

void ProfileSettings::setResumeNodeAfterRestart(bool resume) {
    // Compares with the value in effect, default included: setting true while the key is missing
    // writes nothing and emits nothing.
    if (resume != resumeNodeAfterRestart()) {
        write(resumeKey, resume);
        Q_EMIT changed();
    }
}

bool ProfileSettings::keepRunningInTray() const {
    return value(trayKey, false);
}

void ProfileSettings::setKeepRunningInTray(bool keep) {
    if (keep != keepRunningInTray()) {
        write(trayKey, keep);
        Q_EMIT changed();
    }
}

bool ProfileSettings::keepTryingOnFailure() const {
    return value(keepTryingKey, true);
}

void ProfileSettings::setKeepTryingOnFailure(bool keep) {
    if (keep != keepTryingOnFailure()) {
        write(keepTryingKey, keep);
        Q_EMIT changed();
    }
}

bool ProfileSettings::nodeLeftOn() const {
    return value(leftOnKey, false);
}

// Emits no changed(), since this value is not one of the QML properties.
void ProfileSettings::setNodeLeftOn(bool on) {
    if (on != nodeLeftOn()) {
        write(leftOnKey, on);
    }
}

void ProfileSettings::write(const QString& key, bool value) {
    // The map comes first because the file's text is built from it.
    _values.insert(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    // At once, so that a crash right after does not lose it; the file is a few lines.
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    // The result replaces the previous error, so a successful save clears it.
    _lastError = platform::replaceFile(_filePath, iniText(_values));
    if (!_lastError.isEmpty()) {
        _lastError = u"Cannot save the settings in " % _filePath % u": " % _lastError;
        Log::error(_lastError);
    }
}

} // namespace norvane
