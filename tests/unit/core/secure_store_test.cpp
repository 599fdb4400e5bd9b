// The encrypted store: order and coalescing of writes, atomic replace, the header that
// names the key's source, files of the first format, the undecryptable file, and a
// store sealed by an OS key store that does not answer.
#include "core/storage/aes_gcm.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/store_errors.h"
#include "core/storage/store_file_format.h"

#include "core/async/task.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using storeFile::KeySource;

namespace {

// The error a task ends with, or empty (QCoro::waitFor cannot wait for a task that throws).
template <typename T> QCoro::Task<QString> failureOf(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (const StoreUnreadableError& e) {
        co_return u"unreadable: " + QString::fromUtf8(e.what());
    } catch (const KeyStoreUnavailableError& e) {
        co_return u"key store: " + QString::fromUtf8(e.what());
    } catch (const KeyFileUnreadableError& e) {
        co_return u"key file unreadable: " + QString::fromUtf8(e.what());
    } catch (const KeyFileDamagedError& e) {
        co_return u"key file damaged: " + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

const QByteArray zeroKey(32, '\0');

} // namespace

class SecureStoreTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _folder;

    QString path(const QString& name) const { return _folder.path() + u'/' + name; }

    EncryptedFileStore
    makeStore(const QString& keyFile = QStringLiteral("store.key"),
              MasterKeyProvider::Backend backend = MasterKeyProvider::Backend::file) const {
        return EncryptedFileStore(
            path(QStringLiteral("store.bin")),
            MasterKeyProvider(path(keyFile), backend,
                              {std::chrono::milliseconds(500), 2, std::chrono::milliseconds(50)}));
    }

    static QByteArray bytesOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void put(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private Q_SLOTS:
    void initTestCase() {
        // No session bus: an OS key store can never answer in this test.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    }

    void init() {
        QDir folder(_folder.path());
        for (const QString& name : folder.entryList(QDir::Files)) {
            folder.remove(name);
        }
    }

    void quickWritesAllTakeEffectInOrder() {
        auto store = makeStore();
        int replaces = 0;
        store.setReplaceObserver([&replaces](const EncryptedFileStore::Values&) { ++replaces; });
        std::vector<QCoro::Task<void>> writes;
        for (int i = 0; i < 20; ++i) {
            writes.push_back(store.write(QStringLiteral("counter"), QString::number(i)));
            writes.push_back(store.write(u"key" + QString::number(i), QStringLiteral("value")));
        }
        // A read asked for between writes sees exactly the writes asked for before it.
        auto between = store.read(QStringLiteral("counter"));
        writes.push_back(store.write(QStringLiteral("counter"), QStringLiteral("later")));
        writes.push_back(store.deleteAll());
        writes.push_back(store.write(QStringLiteral("after"), QStringLiteral("clear")));
        for (auto& write : writes) {
            QCoro::waitFor(std::move(write));
        }
        QCOMPARE(QCoro::waitFor(std::move(between)), std::optional<QString>(u"19"_qs));
        const auto values = QCoro::waitFor(store.readAll());
        QCOMPARE(values,
                 (QHash<QString, QString>{{QStringLiteral("after"), QStringLiteral("clear")}}));
        // Writes that came together shared replaces of the file.
        QVERIFY2(replaces >= 2 && replaces < 43, qPrintable(QString::number(replaces)));

        // A second store over the same files reads what the first wrote.
        auto reopened = makeStore();
        QCOMPARE(QCoro::waitFor(reopened.read(QStringLiteral("after"))),
                 std::optional<QString>(QStringLiteral("clear")));
        QCOMPARE(QCoro::waitFor(reopened.read(QStringLiteral("counter"))), std::nullopt);
    }

    void fileIsEncryptedPrivateAndNamesItsKeySource() {
        auto store = makeStore();
        QCoro::waitFor(
            store.write(QStringLiteral("privKey"), QStringLiteral("00112233445566778899")));
        const QByteArray bytes = bytesOf(path(QStringLiteral("store.bin")));
        QVERIFY(bytes.startsWith("NVS2"));
        QCOMPARE(storeFile::keySourceOf(bytes), KeySource::keyFile);
        QVERIFY(!bytes.contains("00112233445566778899"));
        QVERIFY(!bytes.contains("privKey"));
        // The header holds the source, never the key.
        QVERIFY(!bytes.contains(bytesOf(path(QStringLiteral("store.key")))));
        QCOMPARE(QFile::permissions(path(QStringLiteral("store.bin"))) & 0x0077,
                 QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(path(QStringLiteral("store.key"))) & 0x0077,
                 QFileDevice::Permissions());
        // Writes go through a temporary file renamed over the store: nothing else is left.
        QCOMPARE(QDir(_folder.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("store.bin"), QStringLiteral("store.key")}));
        // The source is authenticated: a file whose header was changed does not open.
        QByteArray changed = bytes;
        changed[4] = char(KeySource::keyStore);
        const QByteArray key = bytesOf(path(QStringLiteral("store.key")));
        QCOMPARE(storeFile::decode(key, bytes).value(u"privKey"_qs), u"00112233445566778899"_qs);
        QVERIFY_THROWS_EXCEPTION(std::exception, storeFile::decode(key, changed));
    }

    void fileOfTheFirstFormatStaysReadable() {
        // "NVS1" and the sealed object, as the first format wrote it, with its key file.
        put(path(QStringLiteral("store.key")), zeroKey);
        const QByteArray json = R"({"pubKeySaved":"302a","principalId":"aaaaa-aa"})";
        put(path(QStringLiteral("store.bin")),
            "NVS1" + aes_gcm::seal(zeroKey, json, QByteArrayLiteral("NVS1")));
        // The key file is used even where the OS key store would be asked first.
        auto store = makeStore(QStringLiteral("store.key"), MasterKeyProvider::Backend::automatic);
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("principalId"))),
                 std::optional<QString>(u"aaaaa-aa"_qs));
        QCoro::waitFor(store.write(QStringLiteral("pubKey"), QStringLiteral("302b")));
        const QByteArray rewritten = bytesOf(path(QStringLiteral("store.bin")));
        QCOMPARE(storeFile::keySourceOf(rewritten), KeySource::keyFile);
        QCOMPARE(storeFile::decode(zeroKey, rewritten).value(u"pubKeySaved"_qs), u"302a"_qs);
    }

    // Read through a store whose key cannot open the file: a wrong key file, a key file
    // that is gone, or bytes that are no store file at all.
    void undecryptableFileIsKeptAsideAndTheStoreGoesOn_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("other key") << u"other key"_qs;
        QTest::newRow("key file gone") << u"key file gone"_qs;
        QTest::newRow("foreign bytes") << u"foreign bytes"_qs;
    }

    void undecryptableFileIsKeptAsideAndTheStoreGoesOn() {
        QFETCH(QString, damage);
        {
            auto store = makeStore();
            QCoro::waitFor(store.write(QStringLiteral("principalId"), QStringLiteral("old")));
        }
        QString keyFile = QStringLiteral("store.key");
        if (damage == u"other key") {
            put(path(QStringLiteral("other.key")), QByteArray(32, 'k'));
            keyFile = QStringLiteral("other.key");
        } else if (damage == u"key file gone") {
            QVERIFY(QFile::remove(path(QStringLiteral("store.key"))));
        } else {
            put(path(QStringLiteral("store.bin")), "not a store at all");
        }
        const QByteArray original = bytesOf(path(QStringLiteral("store.bin")));
        auto store = makeStore(keyFile);

        // The first read reports it once; the file is kept aside, byte for byte.
        const QString failure =
            QCoro::waitFor(failureOf(store.read(QStringLiteral("principalId"))));
        QVERIFY2(failure.startsWith(u"unreadable: The secure store cannot be read"),
                 qPrintable(failure));
        const QStringList backups =
            QDir(_folder.path()).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        QVERIFY2(QRegularExpression(u"^store\\.bin\\.unreadable-\\d{8}T\\d{6}\\.\\d{3}Z$"_qs)
                     .match(backups.first())
                     .hasMatch(),
                 qPrintable(backups.first()));
        QVERIFY(failure.contains(backups.first()));
        QCOMPARE(bytesOf(path(backups.first())), original);
        QVERIFY(!QFile::exists(path(QStringLiteral("store.bin"))));

        // From then on the store is empty and works.
        QCOMPARE(QCoro::waitFor(failureOf(store.readAll())), QString());
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("principalId"))), std::nullopt);
        QCoro::waitFor(store.write(QStringLiteral("principalId"), QStringLiteral("new")));
        auto reopened = makeStore(keyFile);
        QCOMPARE(QCoro::waitFor(reopened.read(QStringLiteral("principalId"))),
                 std::optional<QString>(QStringLiteral("new")));
    }

    // A store sealed by the OS key store while no key store answers: no key is made, no
    // key file appears, and the file is left exactly as it was.
    void storeOfASilentKeyStoreIsLeftAlone() {
        const QByteArray sealed = storeFile::encode(QByteArray(32, 's'), KeySource::keyStore,
                                                    {{u"principalId"_qs, u"kept"_qs}});
        put(path(QStringLiteral("store.bin")), sealed);
        auto store = makeStore(QStringLiteral("store.key"), MasterKeyProvider::Backend::automatic);
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(QCoro::waitFor(failureOf(store.read(QStringLiteral("principalId"))))
                        .startsWith(u"key store: The system key store is not answering"));
            QVERIFY(QCoro::waitFor(failureOf(store.write(QStringLiteral("principalId"),
                                                         QStringLiteral("new"))))
                        .startsWith(u"key store: "));
            QVERIFY(QCoro::waitFor(failureOf(store.deleteAll())).startsWith(u"key store: "));
        }
        QCOMPARE(bytesOf(path(QStringLiteral("store.bin"))), sealed);
        QCOMPARE(QDir(_folder.path()).entryList(QDir::Files), QStringList{u"store.bin"_qs});
    }

    // A key file that cannot be read this time (here: its name is taken by a folder, so
    // opening it fails) or that holds no key leaves store and key file exactly as they
    // are, every time it is tried; once the key file is back, the same store opens.
    void aKeyFileThatCannotBeUsedLeavesTheStoreAlone_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cannot be read") << u"folder"_qs << u"key file unreadable: "_qs;
        QTest::newRow("empty") << u"empty"_qs << u"key file damaged: "_qs;
        QTest::newRow("cut short") << u"short"_qs << u"key file damaged: "_qs;
    }

    void aKeyFileThatCannotBeUsedLeavesTheStoreAlone() {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        {
            auto store = makeStore();
            QCoro::waitFor(store.write(QStringLiteral("principalId"), QStringLiteral("kept")));
        }
        const QString keyFile = path(QStringLiteral("store.key"));
        const QByteArray key = bytesOf(keyFile);
        const QByteArray sealed = bytesOf(path(QStringLiteral("store.bin")));
        QVERIFY(QFile::remove(keyFile));
        QByteArray damagedKey;
        if (fault == u"folder") {
            QVERIFY(QDir().mkdir(keyFile));
        } else {
            damagedKey = fault == u"empty" ? QByteArray() : key.left(16);
            put(keyFile, damagedKey);
        }
        const auto restore = qScopeGuard([&] { QDir(keyFile).removeRecursively(); });

        auto store = makeStore();
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString reading =
                QCoro::waitFor(failureOf(store.read(QStringLiteral("principalId"))));
            QVERIFY2(reading.startsWith(expected) && reading.contains(keyFile),
                     qPrintable(reading));
            QVERIFY(QCoro::waitFor(failureOf(store.write(QStringLiteral("principalId"),
                                                         QStringLiteral("new"))))
                        .startsWith(expected));
        }
        QCOMPARE(bytesOf(path(QStringLiteral("store.bin"))), sealed);
        if (fault == u"folder") {
            QVERIFY(QFileInfo(keyFile).isDir());
        } else {
            QCOMPARE(bytesOf(keyFile), damagedKey);
        }
        QCOMPARE(QDir(_folder.path()).entryList({QStringLiteral("*unreadable*")}), QStringList());

        QDir(keyFile).removeRecursively();
        QFile::remove(keyFile);
        put(keyFile, key);
        auto again = makeStore();
        QCOMPARE(QCoro::waitFor(again.read(QStringLiteral("principalId"))),
                 std::optional<QString>(u"kept"_qs));
    }

    // With no store yet, a silent key store is no reason to wait: the key goes to a file.
    void newStoreFallsBackToAKeyFile() {
        auto store = makeStore(QStringLiteral("store.key"), MasterKeyProvider::Backend::automatic);
        QCoro::waitFor(store.write(QStringLiteral("principalId"), QStringLiteral("p")));
        QVERIFY(QFile::exists(path(QStringLiteral("store.key"))));
        QCOMPARE(storeFile::keySourceOf(bytesOf(path(QStringLiteral("store.bin")))),
                 KeySource::keyFile);
    }
};

QTEST_GUILESS_MAIN(SecureStoreTest)
#include "secure_store_test.moc"
