#include "core/env/secret_settings.h"

#include "platform/file_permissions.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>

namespace norvane {

namespace {

bool othersCanRead(const QString& path) {
    const auto permissions = platform::filePermissions(path);
    return permissions.testAnyFlags(QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                    QFile::WriteOther);
}

} // namespace

QString SecretSettings::defaultFilePath() {
    const QString overridden = qEnvironmentVariable("NORVANE_SETTINGS_FILE");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/secrets.env";
}

SecretSettings SecretSettings::load() {
    SecretSettings settings;
    const QString path = defaultFilePath();
    const QFileInfo info(path);
    if (!info.exists()) {
        return settings;
    }
    if (othersCanRead(path)) {
        settings._refusal = u"The settings file " % path %
                            u" can be read or changed by other users, so it is ignored. "
                            u"Make it private with: chmod 600 \"" %
                            path % u'"';
        std::fprintf(stderr, "%s\n", qUtf8Printable(settings._refusal));
        return settings;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        settings._refusal =
            u"The settings file " % path % u" cannot be read: " % file.errorString();
        std::fprintf(stderr, "%s\n", qUtf8Printable(settings._refusal));
        return settings;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            continue;
        }
        settings._fromFile.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return settings;
}

std::optional<QString> SecretSettings::value(const QString& name) const {
    if (qEnvironmentVariableIsSet(name.toUtf8().constData())) {
        return qEnvironmentVariable(name.toUtf8().constData());
    }
    const auto found = _fromFile.constFind(name);
    if (found != _fromFile.constEnd()) {
        return *found;
    }
    return std::nullopt;
}

} // namespace norvane
