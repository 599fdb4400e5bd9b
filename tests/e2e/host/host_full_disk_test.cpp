// The real program with its home on a small file system that is full: a sign-in says it
// cannot save and leaves no half identity; once there is room the sign-in is kept; a start
// signed in on a full disk leaves the saved sign-in as it was, and the same principal is
// signed in once there is room again. Against a local network of the test's own, driven
// through the window under Xvfb.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "small_filesystem.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTest>

using norvane::test::DevnetProcess;
using norvane::test::SmallFilesystem;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;

// "Start" of the sign-in page in the 1280 × 720 main window.
constexpr QPoint startButton{640, 646};

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString outputOf(const ClientLauncher::Client& client) {
    return ClientLauncher::output(client);
}

} // namespace

class HostFullDiskTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    // Large enough for the program's profile folders, small enough to fill at once.
    SmallFilesystem _disk{64 * 1024 * 1024};
    std::unique_ptr<ClientLauncher> _user;

    QString dataFolder() const { return _disk.filePath(u"data/norvanenetwork/norvanenetwork"_qs); }
    QString storeFile() const { return dataFolder() + u"/secure_storage.bin"; }
    QString keyFile() const { return dataFolder() + u"/secure_storage.key"; }

    // The user's home and every XDG folder but the runtime one, on the small disk.
    QProcessEnvironment onTheSmallDisk() const {
        QProcessEnvironment environment = _devnet.clientEnvironment();
        for (const auto& [name, folder] :
             {std::pair{u"HOME"_qs, u"home"_qs}, std::pair{u"XDG_CONFIG_HOME"_qs, u"config"_qs},
              std::pair{u"XDG_DATA_HOME"_qs, u"data"_qs},
              std::pair{u"XDG_CACHE_HOME"_qs, u"cache"_qs},
              std::pair{u"XDG_STATE_HOME"_qs, u"state"_qs}}) {
            QDir().mkpath(_disk.filePath(folder));
            environment.insert(name, _disk.filePath(folder));
        }
        return environment;
    }

    QJsonObject status() const {
        const CommandRun answer =
            runClientCommand(withoutDisplay(_user->environment(), onTheSmallDisk()),
                             {u"--status"_qs}, commandLimitMs);
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

    void quit(ClientLauncher::Client& client) const {
        const CommandRun quit = runClientCommand(
            withoutDisplay(_user->environment(), onTheSmallDisk()), {u"--quit"_qs}, commandLimitMs);
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        QVERIFY(client.process->waitForFinished(30000));
    }

private Q_SLOTS:
    void initTestCase() {
        if (!_disk.mounted()) {
            QSKIP(qPrintable(_disk.skipReason()));
        }
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _user = std::make_unique<ClientLauncher>(_x.display());
    }

    void aSignInOnAFullDiskSaysSoAndLeavesNoHalfIdentity() {
        // The program starts with room for its folders, then the disk fills up.
        ClientLauncher::Client client = _user->start({}, onTheSmallDisk());
        const auto stop = stopWhenDone(client);
        const quint64 window = _windows.managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        QVERIFY(_disk.fill());

        QVERIFY(_windows.click(window, startButton));
        QVERIFY2(waitFor([&] { return outputOf(client).contains(u"No space left on device"); },
                         stepLimitMs),
                 "the console does not say the disk is full");
        const QString output = outputOf(client);
        QVERIFY2(output.contains(u"🔐 Cannot write the st"), qPrintable(output));
        QVERIFY(!status().value(u"signedIn").toBool());
        QVERIFY2(!QFile::exists(keyFile()), "a key file was left");
        QVERIFY2(!QFile::exists(storeFile()), "a store file was left");
        quit(client);
    }

    void onceThereIsRoomTheSignInIsKeptEvenThroughAFullDiskStart() {
        _disk.freeSpace();
        QString principal;
        {
            ClientLauncher::Client client = _user->start({}, onTheSmallDisk());
            const auto stop = stopWhenDone(client);
            const quint64 window = _windows.managedWindow(client, startLimitMs);
            QVERIFY2(window != 0, "the main window was not shown");
            _windows.signIn(window);
            QVERIFY(!QTest::currentTestFailed());
            QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn").toBool(), stepLimitMs);
            principal = status().value(u"principal").toString();
            QVERIFY(!principal.isEmpty());
            quit(client);
        }
        const QByteArray store = bytesOf(storeFile());
        const QByteArray key = bytesOf(keyFile());
        QVERIFY(!store.isEmpty());
        QCOMPARE(key.size(), 32);

        // Signed in, started on a full disk: the saved sign-in is restored and stays
        // byte for byte.
        QVERIFY(_disk.fill());
        {
            ClientLauncher::Client client = _user->start({}, onTheSmallDisk());
            const auto stop = stopWhenDone(client);
            QVERIFY2(_windows.managedWindow(client, startLimitMs) != 0,
                     "the main window was not shown");
            QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn").toBool(), stepLimitMs);
            QCOMPARE(status().value(u"principal").toString(), principal);
            quit(client);
        }
        qInfo("store before the full-disk start: %lld bytes, after: %lld bytes",
              static_cast<long long>(store.size()),
              static_cast<long long>(bytesOf(storeFile()).size()));
        QCOMPARE(bytesOf(storeFile()), store);
        QCOMPARE(bytesOf(keyFile()), key);

        _disk.freeSpace();
        ClientLauncher::Client client = _user->start({}, onTheSmallDisk());
        const auto stop = stopWhenDone(client);
        QVERIFY2(_windows.managedWindow(client, startLimitMs) != 0,
                 "the main window was not shown");
        QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn").toBool(), stepLimitMs);
        QCOMPARE(status().value(u"principal").toString(), principal);
        quit(client);
    }
};

QTEST_GUILESS_MAIN(HostFullDiskTest)
#include "host_full_disk_test.moc"
