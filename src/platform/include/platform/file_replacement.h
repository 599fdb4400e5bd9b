#pragma once

#include "platform/norvane_platform_export.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace norvane::platform {

// Replaces a file so that a failure at any step (a full disk among them) leaves the file
// it replaces byte for byte as it was. The content goes to a temporary file in the same
// folder; every write, the flush to disk and the close are checked; only then is it
// renamed over the file, and the folder is synced so the rename survives a power loss.
// On failure the temporary file is removed and errorString() says why.
//
// Without permissions, a new file gets the usual ones (0666 less the umask).
class NORVANE_PLATFORM_EXPORT FileReplacement {
public:
    explicit FileReplacement(QString path,
                             std::optional<QFileDevice::Permissions> permissions = std::nullopt);
    ~FileReplacement(); // removes the temporary file unless committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool open();
    // Writes all of `bytes` or fails; after a failure every later call fails too.
    bool write(QByteArrayView bytes);
    // Syncs, closes and renames the temporary file over the file.
    bool commit();

    const QString& path() const { return _path; }
    // Why the last step failed, the system's own words after the step's name.
    const QString& errorString() const { return _error; }

private:
    bool fail(const QString& error);
    void discard();

    QString _path;
    std::optional<QFileDevice::Permissions> _permissions;
    QString _temporaryPath;
    qintptr _handle = -1;
    bool _failed = false;
    QString _error;
};

// Replaces `path` with `content` as FileReplacement does. The failure, or empty text.
NORVANE_PLATFORM_EXPORT QString
replaceFile(const QString& path, QByteArrayView content,
            std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace norvane::platform
