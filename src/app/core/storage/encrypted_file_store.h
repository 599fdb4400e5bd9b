#pragma once

#include "core/async/serial_queue.h"
#include "core/storage/master_key_provider.h"

#include "core/async/task.h"
#include <QHash>
#include <QString>
#include <optional>

namespace norvane {

// An encrypted key-value file of texts (AES-256-GCM). Operations run strictly one
// after another in the order they were asked for; every write replaces the file
// atomically. A file that cannot be decrypted makes reads fail with an error, and is
// moved aside as a backup before anything new is written, so nothing is lost silently.
class EncryptedFileStore {
public:
    EncryptedFileStore(QString filePath, MasterKeyProvider keys);

    // The store of this user, in the application data folder.
    static EncryptedFileStore& shared();

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<QHash<QString, QString>> readAll();
    QCoro::Task<void> write(QString key, QString value);
    QCoro::Task<void> remove(QString key);
    QCoro::Task<void> deleteAll();

    const QString& filePath() const { return _filePath; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> prepareForWrite();
    QCoro::Task<void> save();

    QString _filePath;
    MasterKeyProvider _keys;
    SerialQueue _queue;
    bool _loaded = false;
    QString _loadFailure;
    QHash<QString, QString> _values;
};

} // namespace norvane
