#include "platform/autostart.h"
#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QStringBuilder>
#include <optional>

namespace norvane::platform {

namespace {

// The folder of the user's autostart entries. A relative XDG_CONFIG_HOME is invalid and
// ignored, as the base directory rules say.
QString autostartFolder() {
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = QDir::isAbsolutePath(configHome)
                             ? configHome
                             : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

// One argument of an Exec line. Quoted when it holds anything the launcher would read
// as syntax; inside quotes ", `, $ and \ take a backslash. "%" is a field code
// everywhere and doubles. No newline or other control character can be written.
std::optional<QString> execArgument(const QString& argument) {
    QString quoted;
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (c.category() == QChar::Other_Control) {
            return std::nullopt;
        }
        if (QStringLiteral(" \t\"'\\><~|&;$*?#()`").contains(c)) {
            needsQuotes = true;
        }
        if (QStringLiteral("\"`$\\").contains(c)) {
            quoted += u'\\';
        }
        quoted += c;
    }
    if (!needsQuotes) {
        return QString(argument).replace(u'%', QStringLiteral("%%"));
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' % quoted % u'"';
}

// A value of a desktop entry's string key: the backslash escapes itself.
QString entryValue(const QString& text) {
    return QString(text).replace(u'\\', QStringLiteral("\\\\"));
}

} // namespace

Autostart::Autostart(QString name, QString title)
    : _name(std::move(name))
    , _title(std::move(title)) {}

QString Autostart::entryPath() const {
    return autostartFolder() % u'/' % _name % QStringLiteral(".desktop");
}

bool Autostart::isEnabled() const {
    return QFile::exists(entryPath());
}

bool Autostart::enable(const QString& program, const QStringList& arguments) {
    _error.clear();
    QStringList command;
    for (const QString& part : QStringList{program} + arguments) {
        const std::optional<QString> argument = execArgument(part);
        if (!argument) {
            _error = QStringLiteral("The program's path holds a character a start entry "
                                    "cannot carry");
            return false;
        }
        command.append(*argument);
    }
    if (!QDir().mkpath(autostartFolder())) {
        _error = u"Cannot create " % autostartFolder();
        return false;
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.4\n"
                                        "Name=") %
                         entryValue(_title) % QStringLiteral("\nIcon=") % entryValue(_name) %
                         QStringLiteral("\nExec=") % entryValue(command.join(u' ')) %
                         QStringLiteral("\nTerminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    const QString failure = platform::replaceFile(entryPath(), text.toUtf8());
    if (!failure.isEmpty()) {
        _error = u"Cannot write " % entryPath() % u": " % failure;
        return false;
    }
    return true;
}

bool Autostart::disable() {
    _error.clear();
    QFile file(entryPath());
    if (file.exists() && !file.remove()) {
        _error = u"Cannot remove " % entryPath() % u": " % file.errorString();
        return false;
    }
    return true;
}

} // namespace norvane::platform
