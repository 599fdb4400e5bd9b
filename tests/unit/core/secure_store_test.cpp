// The encrypted store: serial writes, atomic replace, and the undecryptable file.
#include "core/storage/encrypted_file_store.h"

#include "core/async/task.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

namespace {

// The error a task ends with, or empty (QCoro::waitFor cannot wait for a task that throws).
QCoro::Task<QString> failureOf(QCoro::Task<std::optional<QString>> task) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class SecureStoreTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _folder;

    QString path(const QString& name) const { return _folder.path() + u'/' + name; }

    EncryptedFileStore makeStore(const QString& keyFile = QStringLiteral("store.key")) const {
        return EncryptedFileStore(
            path(QStringLiteral("store.bin")),
            MasterKeyProvider(path(keyFile), MasterKeyProvider::Backend::file));
    }

    static QByteArray bytesOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init() {
        QDir folder(_folder.path());
        for (const QString& name : folder.entryList(QDir::Files)) {
            folder.remove(name);
        }
    }

    void quickWritesAllTakeEffectInOrder() {
        auto store = makeStore();
        std::vector<QCoro::Task<void>> writes;
        for (int i = 0; i < 20; ++i) {
            writes.push_back(store.write(QStringLiteral("counter"), QString::number(i)));
            writes.push_back(store.write(u"key" + QString::number(i), QStringLiteral("value")));
        }
        writes.push_back(store.deleteAll());
        writes.push_back(store.write(QStringLiteral("after"), QStringLiteral("clear")));
        for (auto& write : writes) {
            QCoro::waitFor(std::move(write));
        }
        const auto values = QCoro::waitFor(store.readAll());
        QCOMPARE(values,
                 (QHash<QString, QString>{{QStringLiteral("after"), QStringLiteral("clear")}}));

        // A second store over the same files reads what the first wrote.
        auto reopened = makeStore();
        QCOMPARE(QCoro::waitFor(reopened.read(QStringLiteral("after"))),
                 std::optional<QString>(QStringLiteral("clear")));
        QCOMPARE(QCoro::waitFor(reopened.read(QStringLiteral("counter"))), std::nullopt);
    }

    void fileIsEncryptedPrivateAndReplacedWhole() {
        auto store = makeStore();
        QCoro::waitFor(
            store.write(QStringLiteral("privKey"), QStringLiteral("00112233445566778899")));
        const QByteArray bytes = bytesOf(path(QStringLiteral("store.bin")));
        QVERIFY(bytes.startsWith("NVS1"));
        QVERIFY(!bytes.contains("00112233445566778899"));
        QVERIFY(!bytes.contains("privKey"));
        QCOMPARE(QFile::permissions(path(QStringLiteral("store.bin"))) & 0x0077,
                 QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(path(QStringLiteral("store.key"))) & 0x0077,
                 QFileDevice::Permissions());
        // Writes go through a temporary file renamed over the store: nothing else is left.
        QCOMPARE(QDir(_folder.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("store.bin"), QStringLiteral("store.key")}));
    }

    void undecryptableFileIsReportedAndKeptAside() {
        {
            auto store = makeStore();
            QCoro::waitFor(store.write(QStringLiteral("principalId"), QStringLiteral("old")));
        }
        const QByteArray original = bytesOf(path(QStringLiteral("store.bin")));
        auto store = makeStore(QStringLiteral("other.key"));
        const QString failure =
            QCoro::waitFor(failureOf(store.read(QStringLiteral("principalId"))));
        QVERIFY2(failure.contains(u"cannot be read"), qPrintable(failure));
        QCoro::waitFor(store.write(QStringLiteral("principalId"), QStringLiteral("new")));
        const QStringList backups =
            QDir(_folder.path()).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        QCOMPARE(bytesOf(path(backups.first())), original);
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("principalId"))),
                 std::optional<QString>(QStringLiteral("new")));
    }
};

QTEST_GUILESS_MAIN(SecureStoreTest)
#include "secure_store_test.moc"
