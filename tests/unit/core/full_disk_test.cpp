// Every file the client replaces, written on a real full file system (a small tmpfs):
// the write fails with the system's reason, the file it would replace keeps its bytes,
// no temporary file is left, and once there is room the same write succeeds.
#include "core/error/norvane_error.h"
#include "core/logger/error_logger.h"
#include "core/storage/encrypted_file_store.h"
#include "feature/doctor/diagnostics_bundle.h"
#include "feature/ledger/ledger_database.h"
#include "feature/profile/profile_settings.h"
#include "platform/autostart.h"
#include "platform/file_replacement.h"
#include "small_filesystem.h"

#include "core/async/task.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace norvane;

namespace {

const QString noSpace = QStringLiteral("No space left on device");

// The error a task ends with, or empty.
QCoro::Task<QString> failureOf(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        co_return errorText(e);
    }
    co_return QString();
}

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One writer of a replaced file: `write(n)` writes its n-th version and gives the
// failure, or empty text.
struct Writer {
    QString file;
    std::function<QString(int)> write;
};

} // namespace

class FullDiskTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::SmallFilesystem> _disk;
    QTemporaryDir _elsewhere; // room for what is only read (the ledger)
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<LedgerDatabase> _ledger;

    QString onDisk(const QString& name) const { return _disk->filePath(name); }

    EncryptedFileStore& store() {
        if (!_store) {
            _store = std::make_unique<EncryptedFileStore>(
                onDisk(QStringLiteral("store.bin")),
                MasterKeyProvider(onDisk(QStringLiteral("store.key")),
                                  MasterKeyProvider::Backend::file));
        }
        return *_store;
    }

    LedgerDatabase& ledger() {
        if (!_ledger) {
            _ledger = std::make_unique<LedgerDatabase>(
                _elsewhere.filePath(QStringLiteral("activity.sqlite")));
            _ledger->open(QDateTime::currentDateTimeUtc());
            for (int i = 0; i < 50; ++i) {
                LedgerEntry entry;
                entry.key = QStringLiteral("task-%1").arg(i);
                entry.kind = QStringLiteral("TWITTER_POST");
                entry.address = QStringLiteral("https://x.com/someone/status/%1").arg(i);
                entry.receivedAt = QDateTime::currentDateTimeUtc();
                _ledger->insert(entry);
            }
        }
        return *_ledger;
    }

    Writer writer(const QString& name) {
        if (name == u"secure store") {
            return {onDisk(QStringLiteral("store.bin")), [this](int n) {
                        return QCoro::waitFor(failureOf(store().write(
                            QStringLiteral("principalId"), QStringLiteral("principal-%1").arg(n))));
                    }};
        }
        if (name == u"store key file") {
            // A key file is written once, with the first store; the failure leaves none.
            return {onDisk(QStringLiteral("store.key")), [this](int n) {
                        _store.reset();
                        return QCoro::waitFor(failureOf(store().write(
                            QStringLiteral("principalId"), QStringLiteral("p%1").arg(n))));
                    }};
        }
        // An error is appended to the log's journal, which is folded into the log later.
        if (name == u"error log") {
            return {ErrorLogger::journalPath(ErrorLogger::logFilePath()), [](int n) {
                        // Longer than a page: an append must take new room on the disk.
                        return QCoro::waitFor(failureOf(ErrorLogger::logError(
                            QStringLiteral("error number %1 ").arg(n) + QString(8192, u'x'),
                            QStringLiteral("trace"))));
                    }};
        }
        if (name == u"activity export") {
            return {onDisk(QStringLiteral("activity.csv")), [this](int n) {
                        return ledger().exportCsv(onDisk(QStringLiteral("activity.csv")),
                                                  n == 0 ? std::optional(TaskOutcome::dropped)
                                                         : std::nullopt);
                    }};
        }
        if (name == u"diagnostics bundle") {
            return {onDisk(QStringLiteral("diagnostics.zip")), [this](int n) {
                        BundleSources sources;
                        sources.report = {QStringLiteral("PASS check %1").arg(n)};
                        sources.errorLogFile = ErrorLogger::logFilePath();
                        sources.ledgerFile = _elsewhere.filePath(QStringLiteral("none.sqlite"));
                        return QCoro::waitFor(writeDiagnosticsBundle(
                            onDisk(QStringLiteral("diagnostics.zip")), sources, true));
                    }};
        }
        if (name == u"profile settings") {
            // Read afresh each time, as at a start; each write turns the node's flag over.
            const QString path = onDisk(QStringLiteral("config/settings.ini"));
            return {path, [path](int) {
                        ProfileSettings settings(path);
                        settings.setNodeLeftOn(!settings.nodeLeftOn());
                        return settings.lastError();
                    }};
        }
        platform::Autostart autostart(QStringLiteral("norvanenetwork"), QStringLiteral("Norvane"));
        return {autostart.entryPath(), [autostart](int n) mutable {
                    return autostart.enable(QStringLiteral("/opt/norvane/bin/norvanenetwork"),
                                            {QStringLiteral("--minimized"), QString::number(n)})
                               ? QString()
                               : autostart.error();
                }};
    }

    // The files beside `file` (where its temporary file would be left), but the filler.
    static QStringList filesBeside(const QString& file) {
        QStringList files = QFileInfo(file).absoluteDir().entryList(QDir::Files | QDir::Hidden);
        files.removeAll(u".filler"_qs);
        return files;
    }

private Q_SLOTS:
    void initTestCase() {
        _disk = std::make_unique<test::SmallFilesystem>();
        if (!_disk->mounted()) {
            QSKIP(qPrintable(_disk->skipReason()));
        }
        // The error log (documents folder) and the start-at-login entry (config folder)
        // live on the small disk too.
        qputenv("HOME", _disk->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", onDisk(QStringLiteral("config")).toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qputenv("NORVANE_POSTGRES_PASSWORD", "not-the-password");
    }

    void init() {
        _disk->freeSpace();
        _store.reset();
        QDir folder(_disk->path());
        for (const QFileInfo& info :
             folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir()) {
                QDir(info.filePath()).removeRecursively();
            } else {
                QFile::remove(info.filePath());
            }
        }
    }

    void aFullDiskLeavesTheOldFileAsItWas_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"secure store", "store key file", "error log", "activity export",
              "diagnostics bundle", "start-at-login entry", "profile settings"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void aFullDiskLeavesTheOldFileAsItWas() {
        QFETCH(QString, name);
        const Writer file = writer(name);
        const bool writtenBefore = name != u"store key file";
        if (writtenBefore) {
            QCOMPARE(file.write(0), QString());
        }
        const QByteArray before = bytesOf(file.file);
        QCOMPARE(before.isEmpty(), !writtenBefore);
        const QStringList filesBefore = filesBeside(file.file);

        QVERIFY(_disk->fill());
        const QString failure = file.write(1);
        QVERIFY2(failure.contains(noSpace), qPrintable(name + u": " + failure));
        QCOMPARE(bytesOf(file.file), before);
        QCOMPARE(QFile::exists(file.file), writtenBefore);
        QCOMPARE(filesBeside(file.file), filesBefore); // no temporary file left behind

        _disk->freeSpace();
        QCOMPARE(file.write(2), QString());
        QVERIFY(!bytesOf(file.file).isEmpty());
        QVERIFY(bytesOf(file.file) != before);
    }

    // The helper itself, on a write that fills the disk part way through: the first
    // bytes fit, the rest do not.
    void aWriteThatRunsOutOfRoomHalfWayFails() {
        QVERIFY(QDir().mkpath(onDisk(QStringLiteral("helper"))));
        const QString path = onDisk(QStringLiteral("helper/large.bin"));
        QCOMPARE(platform::replaceFile(path, QByteArray(1000, 'a')), QString());
        const QString failure = platform::replaceFile(path, QByteArray(4 * 1024 * 1024, 'b'));
        QVERIFY2(failure.startsWith(u"cannot write: " + noSpace), qPrintable(failure));
        QCOMPARE(bytesOf(path), QByteArray(1000, 'a'));
        QCOMPARE(filesBeside(path), QStringList{u"large.bin"_qs});
    }
};

QTEST_GUILESS_MAIN(FullDiskTest)
#include "full_disk_test.moc"
