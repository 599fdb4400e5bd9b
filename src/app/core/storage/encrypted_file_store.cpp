#include "core/storage/encrypted_file_store.h"
#include "core/logger/console_printer.h"

#include "core/async/serial_worker.h"
#include "core/error/norvane_error.h"
#include "core/storage/store_errors.h"
#include "core/storage/store_file_format.h"
#include "platform/file_replacement.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <limits>
#include <utility>

namespace norvane {

namespace {

// One thread for the file work of every store, so it never runs on the UI thread.
QThreadPool& fileWorker() {
    static QThreadPool* pool = newLastingSerialWorker();
    return *pool;
}

struct FileContent {
    bool exists = false;
    QByteArray bytes;
    QString failure;
};

FileContent readFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return {true, {}, file.errorString()};
    }
    // Only bytes read whole may be judged undecryptable: a read that failed or ended
    // early says nothing of the content.
    const qint64 expected = file.size();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {true, {}, file.errorString()};
    }
    if (bytes.size() != expected) {
        return {
            true,
            {},
            QStringLiteral("the read ended after %1 of %2 bytes").arg(bytes.size()).arg(expected)};
    }
    return {true, bytes, {}};
}

struct Decrypted {
    EncryptedFileStore::Values values;
    QString failure;
};

Decrypted decrypt(const QByteArray& key, const QByteArray& content) {
    try {
        return {storeFile::decode(key, content), {}};
    } catch (const std::exception& e) {
        return {{}, errorText(e)};
    }
}

// Seals and replaces the store, so a crash or a full disk never leaves a half-written
// store. The failure, or empty text.
QString writeFile(const QString& path, const StoreKey& key,
                  const EncryptedFileStore::Values& values) {
    QByteArray sealed;
    try {
        sealed = storeFile::encode(key.bytes, key.source, values);
    } catch (const std::exception& e) {
        return errorText(e);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return platform::replaceFile(path, sealed, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void printLine(const QString& line) {
    ConsolePrinter::printLine(line);
}

} // namespace

EncryptedFileStore::EncryptedFileStore(QString filePath, MasterKeyProvider keys)
    : _filePath(std::move(filePath))
    , _keys(std::move(keys)) {}

EncryptedFileStore& EncryptedFileStore::shared() {
    static EncryptedFileStore store = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return EncryptedFileStore(folder + u"/secure_storage.bin",
                                  MasterKeyProvider(folder + u"/secure_storage.key",
                                                    MasterKeyProvider::backendFromEnvironment()));
    }();
    return store;
}

void EncryptedFileStore::setReplaceObserver(std::function<void(const Values&)> observer) {
    _replaceObserver = std::move(observer);
}

QCoro::Task<void> EncryptedFileStore::load() {
    if (_loaded) {
        co_return;
    }
    const QString path = _filePath;
    auto reading = QtConcurrent::run(&fileWorker(), [path] { return readFile(path); });
    const FileContent file = co_await reading;
    if (!file.exists) {
        _loaded = true;
        co_return;
    }
    if (!file.failure.isEmpty()) {
        // Nothing is known of the content: it is left as it is for the next attempt.
        throw NorvaneError(QStringLiteral("Cannot open the secure store: ") % file.failure);
    }
    // Why the file cannot be opened with any key; co_await cannot be used in a handler.
    std::optional<QString> unreadable;
    storeFile::KeySource source = storeFile::KeySource::unknown;
    try {
        source = storeFile::keySourceOf(file.bytes);
    } catch (const std::exception& e) {
        unreadable = errorText(e);
    }
    if (unreadable) {
        co_await moveAside(*unreadable);
        co_return;
    }
    StoreKey key;
    try {
        key = co_await _keys.keyOf(source);
    } catch (const KeyStoreUnavailableError&) {
        throw;
    } catch (const KeyFileUnreadableError&) {
        throw; // a failed read says nothing of the store: it is read again next time
    } catch (const KeyFileDamagedError&) {
        throw; // the store may be fine: the user decides
    } catch (const std::exception& e) {
        unreadable = errorText(e);
    }
    if (unreadable) {
        co_await moveAside(*unreadable);
        co_return;
    }
    const QByteArray bytes = file.bytes;
    auto decrypting =
        QtConcurrent::run(&fileWorker(), [key, bytes] { return decrypt(key.bytes, bytes); });
    const Decrypted decrypted = co_await decrypting;
    if (!decrypted.failure.isEmpty()) {
        co_await moveAside(decrypted.failure);
        co_return;
    }
    _values = decrypted.values;
    _key = key;
    _loaded = true;
}

QCoro::Task<void> EncryptedFileStore::moveAside(QString reason) {
    const QString backup =
        _filePath + u".unreadable-" +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    const QString path = _filePath;
    auto renaming =
        QtConcurrent::run(&fileWorker(), [path, backup] { return QFile::rename(path, backup); });
    if (!co_await renaming) {
        throw NorvaneError(QStringLiteral("The secure store cannot be read (") % reason %
                           QStringLiteral(") and could not be kept aside as ") % backup);
    }
    printLine(QStringLiteral("🔐 The secure store could not be read; it was kept as ") % backup);
    _unreadableReport = QStringLiteral("The secure store cannot be read: ") % reason %
                        QStringLiteral(". It was kept as ") % backup %
                        QStringLiteral(" and the store starts empty.");
    _values.clear();
    _key.reset();
    _loaded = true;
}

QCoro::Task<QStringList> EncryptedFileStore::setAsideForAFreshStart() {
    const auto guard = co_await _queue.lock();
    const QString suffix = u".set-aside-" % QDateTime::currentDateTimeUtc().toString(
                                                QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    const QStringList files{_filePath, _keys.keyFilePath()};
    auto renaming = QtConcurrent::run(&fileWorker(), [files, suffix] {
        QStringList kept;
        for (const QString& file : files) {
            if (!QFileInfo::exists(file)) {
                continue;
            }
            if (!QFile::rename(file, file + suffix)) {
                return std::make_pair(kept, file);
            }
            kept.append(file + suffix);
        }
        return std::make_pair(kept, QString());
    });
    const auto [kept, failed] = co_await renaming;
    if (!failed.isEmpty()) {
        throw NorvaneError(u"Cannot set " % failed % u" aside");
    }
    printLine(u"🔐 Started afresh: the old store and key file were kept as " %
              kept.join(QStringLiteral(" and ")));
    _values.clear();
    _key.reset();
    _keys.forget();
    _unreadableReport.reset();
    _loaded = false;
    co_return kept;
}

QCoro::Task<void> EncryptedFileStore::save(Values values) {
    if (!_key) {
        try {
            _key = co_await _keys.keyForNewStore();
        } catch (const StoreWriteError& e) {
            printLine(u"🔐 " % e.message() % u"; nothing was saved.");
            throw;
        }
    }
    const QString path = _filePath;
    const StoreKey key = *_key;
    auto writing = QtConcurrent::run(&fileWorker(),
                                     [path, key, values] { return writeFile(path, key, values); });
    const QString failure = co_await writing;
    if (!failure.isEmpty()) {
        printLine(u"🔐 Cannot write the secure store (" % failure % u"); it is left as it was.");
        throw StoreWriteError(QStringLiteral("Cannot write the secure store: ") % failure);
    }
}

QCoro::Task<std::optional<QString>> EncryptedFileStore::read(QString key) {
    const Values values = co_await readAll();
    const auto found = values.constFind(key);
    if (found == values.constEnd()) {
        co_return std::nullopt;
    }
    co_return *found;
}

QCoro::Task<EncryptedFileStore::Values> EncryptedFileStore::readAll() {
    // A read marks its place: changes asked for after it are not applied before it.
    const quint64 sequence = _nextSequence++;
    _waitingReads.insert(sequence);
    const auto guard = co_await _queue.lock();
    _waitingReads.erase(sequence);
    co_await load();
    if (_unreadableReport) {
        const QString report = *std::exchange(_unreadableReport, std::nullopt);
        throw StoreUnreadableError(report);
    }
    co_return Values(_values); // a copy: co_return moves from what it is given
}

QCoro::Task<void> EncryptedFileStore::change(Change change) {
    auto outcome = std::make_shared<Outcome>();
    _pending.push_back({_nextSequence++, std::move(change), outcome});
    const auto guard = co_await _queue.lock();
    if (!outcome->done) {
        // Not yet applied by an earlier writer's replace: this one applies its own
        // change and every change asked for since, up to the next waiting read.
        co_await applyPendingChanges();
    }
    if (outcome->failure) {
        std::rethrow_exception(outcome->failure);
    }
}

std::vector<EncryptedFileStore::PendingChange> EncryptedFileStore::takePendingChanges() {
    const quint64 limit =
        _waitingReads.empty() ? std::numeric_limits<quint64>::max() : *_waitingReads.begin();
    std::vector<PendingChange> batch;
    while (!_pending.empty() && _pending.front().sequence < limit) {
        batch.push_back(std::move(_pending.front()));
        _pending.pop_front();
    }
    return batch;
}

QCoro::Task<void> EncryptedFileStore::applyPendingChanges() {
    std::exception_ptr failure;
    std::vector<PendingChange> batch;
    try {
        co_await load();
        // One turn of the event loop, so that writes asked for together (one after
        // another without waiting) share this replace.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        batch = takePendingChanges();
        Values next = _values;
        for (const PendingChange& pending : batch) {
            pending.change(next);
        }
        // Writes that change nothing leave the file alone (a start writes what it read).
        if (next != _values) {
            co_await save(next);
            _values = std::move(next);
            if (_replaceObserver) {
                _replaceObserver(_values);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (batch.empty()) {
        // The store could not be opened: the changes that came together fail together.
        batch = takePendingChanges();
    }
    for (const PendingChange& pending : batch) {
        pending.outcome->done = true;
        pending.outcome->failure = failure;
    }
}

QCoro::Task<void> EncryptedFileStore::write(QString key, QString value) {
    return change([key, value](Values& values) { values.insert(key, value); });
}

QCoro::Task<void> EncryptedFileStore::remove(QString key) {
    return change([key](Values& values) { values.remove(key); });
}

QCoro::Task<void> EncryptedFileStore::deleteAll() {
    return change([](Values& values) { values.clear(); });
}

QCoro::Task<void> EncryptedFileStore::replaceAll(Values replacement) {
    return change([replacement](Values& values) { values = replacement; });
}

} // namespace norvane
