#pragma once

#include "core/async/task.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvane {

class EncryptedFileStore;

// The client's encrypted per-user key-value store of texts. A light handle: every
// handle over the same store sees the same values.
class SecureStorage {
public:
    SecureStorage();
    explicit SecureStorage(EncryptedFileStore& store);

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<void> write(QString key, QString value) const;
    QCoro::Task<void> deleteAll() const;
    // Makes `values` the whole content in one step.
    QCoro::Task<void> replaceAll(QHash<QString, QString> values) const;
    // Sets the store and its key file aside, unchanged; the names kept.
    QCoro::Task<QStringList> setAsideForAFreshStart() const;

private:
    EncryptedFileStore* _store;
};

} // namespace norvane
