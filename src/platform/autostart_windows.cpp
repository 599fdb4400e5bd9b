#include "platform/autostart.h"

#include <QStringBuilder>
#include <windows.h>

namespace norvane::platform {

namespace {

const wchar_t* const runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

QString systemMessage(LSTATUS status) {
    return QStringLiteral("error %1").arg(static_cast<long>(status));
}

// One argument of the command line as the program's own parser reads it back
// (CommandLineToArgvW rules): quoted when it holds a space, a tab or a quote; a quote
// inside takes a backslash, and so do the backslashes right before one.
QString commandArgument(const QString& argument) {
    if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') &&
        !argument.contains(u'"')) {
        return argument;
    }
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            quoted += QString(backslashes * 2 + 1, u'\\');
        } else {
            quoted += QString(backslashes, u'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    return quoted % QString(backslashes * 2, u'\\') % u'"';
}

} // namespace

Autostart::Autostart(QString name, QString title)
    : _name(std::move(name))
    , _title(std::move(title)) {}

bool Autostart::isEnabled() const {
    DWORD size = 0;
    return RegGetValueW(HKEY_CURRENT_USER, runKey, wide(_name), RRF_RT_REG_SZ, nullptr, nullptr,
                        &size) == ERROR_SUCCESS;
}

bool Autostart::enable(const QString& program, const QStringList& arguments) {
    _error.clear();
    QStringList command;
    for (const QString& part : QStringList{program} + arguments) {
        command.append(commandArgument(part));
    }
    const QString text = command.join(u' ');
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, runKey, wide(_name), REG_SZ, wide(text), bytes);
    if (status != ERROR_SUCCESS) {
        _error = u"Cannot write the start entry: " % systemMessage(status);
        return false;
    }
    return true;
}

bool Autostart::disable() {
    _error.clear();
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, wide(_name));
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        _error = u"Cannot remove the start entry: " % systemMessage(status);
        return false;
    }
    return true;
}

} // namespace norvane::platform
