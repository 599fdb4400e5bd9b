#include "platform/package_info.h"

#include <cwchar>
#include <vector>
#include <windows.h>

namespace norvane::platform {

namespace {

// The "ProductVersion" text of the running program's version resource.
QString productVersionFromResource() {
    wchar_t path[MAX_PATH] = {};
    const DWORD pathLength = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (pathLength == 0 || pathLength >= MAX_PATH) {
        return {};
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) {
        return {};
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) {
        return {};
    }
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT translationBytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &translationBytes) ||
        translationBytes < sizeof(Translation)) {
        return {};
    }
    const QString key = QStringLiteral("\\StringFileInfo\\%1%2\\ProductVersion")
                            .arg(translations[0].language, 4, 16, QChar(u'0'))
                            .arg(translations[0].codePage, 4, 16, QChar(u'0'));
    wchar_t* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueW(block.data(), reinterpret_cast<LPCWSTR>(key.utf16()),
                        reinterpret_cast<void**>(&value), &valueLength) ||
        valueLength == 0) {
        return {};
    }
    // Resource compilers differ in whether the length counts the terminating null.
    return QString::fromWCharArray(value, static_cast<qsizetype>(wcsnlen(value, valueLength)))
        .trimmed();
}

} // namespace

QString PackageInfo::productVersion() {
    static const QString version = [] {
        const QString fromResource = productVersionFromResource();
        return fromResource.isEmpty() ? QStringLiteral(NORVANE_PRODUCT_VERSION) : fromResource;
    }();
    return version;
}

} // namespace norvane::platform
