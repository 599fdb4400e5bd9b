#pragma once

#include <QString>
#include <QTemporaryDir>

namespace norvane::test {

// A tmpfs of a few hundred KiB mounted on a folder of its own, for writes that must meet
// a full disk. Mounting needs root (as CI runs); where it is not permitted, mounted()
// is false and skipReason() says why. Unmounted when destroyed.
class SmallFilesystem {
public:
    explicit SmallFilesystem(qint64 bytes = 512 * 1024);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return _mounted; }
    const QString& skipReason() const { return _skipReason; }
    QString path() const { return _folder.path(); }
    QString filePath(const QString& name) const { return _folder.filePath(name); }

    // Fills every free byte with one file; true once a write met "no space left".
    bool fill();
    // Removes what fill() wrote.
    void freeSpace();

private:
    QTemporaryDir _folder;
    bool _mounted = false;
    QString _skipReason;
};

} // namespace norvane::test
