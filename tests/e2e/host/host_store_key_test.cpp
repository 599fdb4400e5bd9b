// The real program with a store key file that cannot be used: one that cannot be read
// (its name is taken by a folder) leaves the saved sign-in alone, says so on the console
// and in the setup check, and the same principal signs in once the file is back; an empty
// one is named as damaged, and starting afresh is asked first (Cancel changes nothing),
// then sets both files aside unchanged, and Start signs in with a new identity. Against a local
// network of the test's own, driven through the window under Xvfb.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QRegularExpression>
#include <QTest>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;

// In the 1280 × 720 main window: "Start afresh…" above "Start", and the buttons of the
// question it asks.
constexpr QPoint startAfreshButton{640, 586};
constexpr QPoint cancelButton{496, 444};
constexpr QPoint confirmButton{784, 444};

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class HostStoreKeyTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    std::unique_ptr<ClientLauncher> _user;
    QString _principal;
    QByteArray _store;
    QByteArray _key;

    QString dataFolder() const {
        return _user->environment().value(u"XDG_DATA_HOME"_qs) + u"/norvanenetwork/norvanenetwork";
    }
    QString storeFile() const { return dataFolder() + u"/secure_storage.bin"; }
    QString keyFile() const { return dataFolder() + u"/secure_storage.key"; }

    CommandRun run(const QStringList& arguments) const {
        return runClientCommand(withoutDisplay(_user->environment(), _devnet.clientEnvironment()),
                                arguments, commandLimitMs);
    }

    QJsonObject status() const {
        const CommandRun answer = run({u"--status"_qs});
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

    void quit(ClientLauncher::Client& client) const {
        const CommandRun quit = run({u"--quit"_qs});
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        QVERIFY(client.process->waitForFinished(30000));
    }

    bool consoleSays(const ClientLauncher::Client& client, const QString& text) const {
        return waitFor([&] { return ClientLauncher::output(client).contains(text); }, stepLimitMs);
    }

    // Starts the client, which finds the key file unusable: it says so and stays out.
    void startAndExpectTheStoreLeftAlone(ClientLauncher::Client& client, quint64& window,
                                         const QString& said) const {
        client = _user->start({}, _devnet.clientEnvironment());
        window = _windows.managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        QVERIFY2(consoleSays(client, said), qPrintable(ClientLauncher::output(client)));
        QTRY_VERIFY_WITH_TIMEOUT(!status().isEmpty(), stepLimitMs);
        QCOMPARE(status().value(u"signedIn").toBool(), false);
        QCOMPARE(bytesOf(storeFile()), _store);
        QVERIFY(QDir(dataFolder()).entryList({u"*unreadable*"_qs}).isEmpty());
    }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _user = std::make_unique<ClientLauncher>(_x.display());
        ClientLauncher::Client client = _user->start({}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(client);
        const quint64 window = _windows.managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.signIn(window);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn").toBool(), stepLimitMs);
        _principal = status().value(u"principal").toString();
        quit(client);
        _store = bytesOf(storeFile());
        _key = bytesOf(keyFile());
        QVERIFY(!_principal.isEmpty() && !_store.isEmpty());
        QCOMPARE(_key.size(), 32);
    }

    void aKeyFileThatCannotBeReadIsNeverReplaced() {
        QVERIFY(QFile::rename(keyFile(), keyFile() + u".kept"));
        QVERIFY(QDir().mkdir(keyFile()));
        {
            ClientLauncher::Client client;
            const auto stop = stopWhenDone(client);
            quint64 window = 0;
            startAndExpectTheStoreLeftAlone(client, window, u"cannot be read"_qs);
            if (QTest::currentTestFailed()) {
                return;
            }
            QVERIFY(QFileInfo(keyFile()).isDir());
            quit(client);
        }
        // The setup check names it too.
        const CommandRun doctor = run({u"--doctor"_qs});
        QVERIFY2(doctor.out.contains(
                     QRegularExpression(u"FAIL\\s+key store.*store key file .* cannot be read"_qs)),
                 qPrintable(doctor.out));

        QVERIFY(QDir(keyFile()).removeRecursively());
        QVERIFY(QFile::rename(keyFile() + u".kept", keyFile()));
        ClientLauncher::Client client = _user->start({}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(client);
        QVERIFY2(_windows.managedWindow(client, startLimitMs) != 0,
                 "the main window was not shown");
        QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn").toBool(), stepLimitMs);
        QCOMPARE(status().value(u"principal").toString(), _principal);
        quit(client);
        QCOMPARE(bytesOf(keyFile()), _key);
    }

    void aDamagedKeyFileIsNamedAndStartingAfreshIsAskedFirst() {
        _store = bytesOf(storeFile());
        QFile empty(keyFile());
        QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
        empty.close();
        ClientLauncher::Client client;
        const auto stop = stopWhenDone(client);
        quint64 window = 0;
        startAndExpectTheStoreLeftAlone(client, window, u"is damaged"_qs);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(ClientLauncher::output(client).contains(keyFile()));

        // Asked first: Cancel leaves everything as it was.
        QVERIFY(_windows.click(window, startAfreshButton));
        QTest::qWait(1000); // the question opens on the next frame
        QVERIFY(_windows.click(window, cancelButton));
        QTest::qWait(1000);
        QCOMPARE(bytesOf(storeFile()), _store);
        QVERIFY(QFile::exists(keyFile()));
        QVERIFY(!ClientLauncher::output(client).contains(u"Started afresh"));

        QVERIFY(_windows.click(window, startAfreshButton));
        QVERIFY(waitFor(
            [&] {
                _windows.click(window, confirmButton);
                return waitFor(
                    [&] { return ClientLauncher::output(client).contains(u"Started afresh"); },
                    2000);
            },
            stepLimitMs));
        const QStringList kept = QDir(dataFolder()).entryList({u"*.set-aside-*"_qs}, QDir::Files);
        QCOMPARE(kept.size(), 2);
        for (const QString& name : kept) {
            const QByteArray bytes = bytesOf(dataFolder() + u'/' + name);
            QCOMPARE(bytes, name.startsWith(u"secure_storage.bin") ? _store : QByteArray());
        }
        QVERIFY(!QFile::exists(storeFile()));
        QVERIFY(!QFile::exists(keyFile()));

        // "Start" now signs in with a new identity, on to linking X.
        _windows.openLoginWindow(window);
        QVERIFY(!QTest::currentTestFailed());
        QString principal;
        QTRY_VERIFY_WITH_TIMEOUT(!(principal = status().value(u"principal").toString()).isEmpty(),
                                 stepLimitMs);
        QVERIFY(principal != _principal);
        QCOMPARE(bytesOf(keyFile()).size(), 32);
        QVERIFY(!bytesOf(storeFile()).isEmpty());
        quit(client);
    }
};

QTEST_GUILESS_MAIN(HostStoreKeyTest)
#include "host_store_key_test.moc"
