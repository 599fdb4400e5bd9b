#pragma once

#include "core/storage/master_key_provider.h"
#include <evm/serial_queue.h>

#include "core/async/task.h"
#include <QHash>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace norvane {

// An encrypted key-value file of texts (AES-256-GCM). Operations take effect strictly
// in the order they were asked for; the file work (reading, decrypting, encrypting,
// writing and syncing) runs on a worker thread, never on the caller's. Writes asked for
// while an earlier operation runs are applied together in one replace of the file;
// each of them ends with that replace's result.
//
// A file that cannot be decrypted is moved aside, unchanged, as
// "<name>.unreadable-<UTC time>", and the store goes on empty: the first read after
// that fails once with StoreUnreadableError, later operations work on the empty store.
// A file whose key is in an OS key store that does not answer is left untouched:
// operations fail with KeyStoreUnavailableError until the key store answers. So is one
// whose key file cannot be read (KeyFileUnreadableError) or holds no key
// (KeyFileDamagedError): only a key read whole that does not open the file moves it aside.
class EncryptedFileStore {
public:
    using Values = QHash<QString, QString>;

    EncryptedFileStore(QString filePath, MasterKeyProvider keys);

    // The store of this user, in the application data folder.
    static EncryptedFileStore& shared();

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<Values> readAll();
    QCoro::Task<void> write(QString key, QString value);
    QCoro::Task<void> remove(QString key);
    QCoro::Task<void> deleteAll();
    // Replaces the whole content at once: no moment holds anything in between.
    QCoro::Task<void> replaceAll(Values values);

    // Renames the store file and its key file aside (".set-aside-<UTC time>"), unchanged,
    // after the operations asked for before; the store then starts empty with a new key.
    // For a store the user chose to give up (its key file is damaged). The names kept.
    QCoro::Task<QStringList> setAsideForAFreshStart();

    // Told the values of each replace of the file, after it is on disk.
    void setReplaceObserver(std::function<void(const Values&)> observer);

    const QString& filePath() const { return _filePath; }

private:
    using Change = std::function<void(Values&)>;
    struct Outcome {
        bool done = false;
        std::exception_ptr failure;
    };
    struct PendingChange {
        quint64 sequence;
        Change change;
        std::shared_ptr<Outcome> outcome;
    };

    QCoro::Task<void> change(Change change);
    std::vector<PendingChange> takePendingChanges();
    QCoro::Task<void> applyPendingChanges();
    QCoro::Task<void> load();
    QCoro::Task<void> moveAside(QString reason);
    QCoro::Task<void> save(Values values);

    QString _filePath;
    MasterKeyProvider _keys;
    evm::SerialQueue _queue;
    quint64 _nextSequence = 0;
    std::deque<PendingChange> _pending;
    std::set<quint64> _waitingReads;
    bool _loaded = false;
    std::optional<StoreKey> _key;
    std::optional<QString> _unreadableReport;
    Values _values;
    std::function<void(const Values&)> _replaceObserver;
};

} // namespace norvane
