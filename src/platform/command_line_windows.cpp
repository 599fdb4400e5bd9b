#include "platform/command_line.h"

#include <QString>
#include <string>

// windows.h comes first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

namespace norvane::platform {

namespace {

// Strict UTF-16 to UTF-8: an unpaired surrogate makes the whole argument empty.
QString toUtf8Strictly(const wchar_t* argument) {
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, -1, nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, -1, utf8.data(), length,
                            nullptr, nullptr) <= 0) {
        return {};
    }
    utf8.resize(static_cast<size_t>(length) - 1); // the terminating null
    return QString::fromStdString(utf8);
}

} // namespace

QStringList entryPointArguments(int, char**) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    QStringList converted;
    for (int i = 1; i < count; ++i) {
        converted.append(toUtf8Strictly(arguments[i]));
    }
    LocalFree(arguments);
    return converted;
}

} // namespace norvane::platform
