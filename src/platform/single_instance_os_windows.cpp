#include "single_instance_os.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <memory>

// windows.h comes first: the other system headers build on it.
#include <windows.h>

#include <sddl.h>

namespace norvane::platform::single_instance_os {

namespace {

// The user's security identifier as text, e.g. "S-1-5-21-...".
QString userSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    const std::unique_ptr<void, decltype(&CloseHandle)> tokenGuard(token, &CloseHandle);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return {};
    }
    auto buffer = std::make_unique<char[]>(size);
    if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
        return {};
    }
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.get());
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text)) {
        return {};
    }
    const QString sid = QString::fromWCharArray(text);
    LocalFree(text);
    return sid;
}

QString userTag() {
    static const QString tag = [] {
        QString who = userSid();
        if (who.isEmpty()) {
            who = qEnvironmentVariable("USERDOMAIN") + u'\\' + qEnvironmentVariable("USERNAME");
        }
        return QString::fromLatin1(
            QCryptographicHash::hash(who.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    }();
    return tag;
}

} // namespace

// The temporary folder is inside the user's profile.
QString lockFilePath(const QString& key) {
    return QDir::tempPath() + u'/' + key + u".lock";
}

// Named pipes share one namespace on the machine: the user's tag keeps them apart.
QString serverName(const QString& key) {
    return key + u'-' + userTag();
}

} // namespace norvane::platform::single_instance_os

namespace norvane::platform::single_instance_os {

void allowToTakeForeground(QLocalSocket& connection) {
    // The program the user just started may hand its right to the foreground on.
    ULONG serverProcess = 0;
    const auto pipe = reinterpret_cast<HANDLE>(connection.socketDescriptor());
    if (GetNamedPipeServerProcessId(pipe, &serverProcess)) {
        AllowSetForegroundWindow(serverProcess);
    }
}

} // namespace norvane::platform::single_instance_os

namespace norvane::platform::single_instance_os {

// The pipe's access list admits this user only (QLocalServer::UserAccessOption).
bool peerIsThisUser(const QLocalSocket&) {
    return true;
}

} // namespace norvane::platform::single_instance_os
