// The remote log sink's backlog across a crash, with the real program on a local network of
// the test's own: errors logged while the log database is down are kept on disk, and after
// kill -9 and a restart with the database back each of them reaches it exactly once, in
// order. The errors are balance notices the program cannot read, sent by the gateway.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

// Signs a user in through the window once, then reuses that saved sign-in for three headless runs
// that share one network, one log database and one data folder. The first run piles errors up in
// the spool while Postgres is stopped and is then killed, the second delivers them and quits
// normally, and the third shows that nothing is sent again. The test follows them from outside,
// through --status commands, the spool file's bytes, the captured output and a psql query. The
// order of the runs matters, since each starts from what the one before left on disk.
constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;
constexpr int errors = 40;

// Ends in "bad-", the start of the balance sent below, so this text plus the number is the whole
// expected message. It also goes unescaped into the LIKE pattern of storedNotices(), so it must
// hold no quote, percent sign or underscore.
const QString unreadable = QStringLiteral("Failed to Update User Balance Invalid number: bad-");

// Pads to two digits: 1 gives "01" and 40 gives "40".
QString numbered(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

class HostLogSpoolTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    // Null until initTestCase() creates it; the helpers below dereference it without a check.
    std::unique_ptr<ClientLauncher> _user;
    QTemporaryDir _outputs;
    int _starts = 0;

    // The output is read afresh from the file on each call, so it can be searched while the client
    // still runs and after it was killed.
    struct Headless {
        std::unique_ptr<QProcess> process;
        QString outputPath;
        QString output() const {
            QFile file(outputPath);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
    };

    QProcessEnvironment userWithoutDisplay() const {
        return withoutDisplay(_user->environment(), _devnet.clientEnvironment(), Platform::Removed);
    }

    // Each start gets its own output file (headless-1.txt, headless-2.txt), so a line found in it
    // comes from that run and no earlier one. Errors are merged into the same file.
    Headless startHeadless() {
        Headless client;
        client.outputPath = _outputs.filePath(QStringLiteral("headless-%1.txt").arg(++_starts));
        client.process = std::make_unique<QProcess>();
        client.process->setProcessEnvironment(userWithoutDisplay());
        client.process->setProcessChannelMode(QProcess::MergedChannels);
        client.process->setStandardOutputFile(client.outputPath);
        endWithTheTest(*client.process);
        client.process->start(QStringLiteral(NORVANE_CLIENT_PROGRAM),
                              {QStringLiteral("--headless"), QStringLiteral("--verbose")});
        client.process->waitForStarted(30000);
        return client;
    }

    // The guard holds a reference, so declare it after the client: it then runs first, while the
    // process and path still exist. It waits after the kill, so the output it prints is complete.
    static auto endWhenDone(Headless& client) {
        return qScopeGuard([&client] {
            if (client.process && client.process->state() != QProcess::NotRunning) {
                client.process->kill();
                client.process->waitForFinished(30000);
            }
            if (QTest::currentTestFailed()) {
                for (const QString& line : client.output().split(u'\n')) {
                    qInfo("%s", qPrintable(line));
                }
            }
        });
    }

    CommandRun run(const QStringList& arguments) const {
        return runClientCommand(userWithoutDisplay(), arguments, commandLimitMs);
    }

    // Empty when the command fails, so signedIn reads as false and the waits simply keep polling
    // until a client answers.
    QJsonObject status() const {
        const CommandRun answer = run({QStringLiteral("--status")});
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

    QByteArray postgres(const QString& action) const {
        return _devnet.fault(QStringLiteral("postgres"), {{QStringLiteral("action"), action}});
    }

    // The unreadable notices in the log database, in the order of their rows; read as the
    // network's administrator (the client's role may only insert).
    QStringList storedNotices() const {
        QFile credentials(_devnet.stateDir() + u"/postgres-credentials.json");
        if (!credentials.open(QIODevice::ReadOnly)) {
            // One odd entry instead of an empty list, so that unreadable credentials cannot pass
            // for a table without notices.
            return {u"no credentials"_s};
        }
        const QJsonObject admin = QJsonDocument::fromJson(credentials.readAll()).object();
        const QUrl address(_devnet.url(QStringLiteral("postgres"), QStringLiteral("postgres")));
        QProcess psql;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), admin.value(u"adminPassword").toString());
        psql.setProcessEnvironment(environment);
        // The URL's path is "/name", and mid(1) drops the slash to give the database name. With
        // -At psql prints bare rows without header or footer, one message per line.
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-h"), address.host(), QStringLiteral("-p"),
                    QString::number(address.port()), QStringLiteral("-U"),
                    admin.value(u"adminUser").toString(), QStringLiteral("-d"),
                    address.path().mid(1), QStringLiteral("-At"), QStringLiteral("-c"),
                    u"SELECT message FROM logs WHERE message LIKE '"_s + unreadable +
                        u"%' ORDER BY id"_s});
        psql.waitForFinished(10000);
        // Splitting an empty string would give one empty entry, so empty output is turned into an
        // empty list first.
        const QString out = QString::fromUtf8(psql.readAllStandardOutput()).trimmed();
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }

    // The bytes of the client's spool file, wherever its data folder puts it.
    QByteArray spoolBytes() const {
        QDirIterator files(_user->environment().value(QStringLiteral("XDG_DATA_HOME")),
                           {QStringLiteral("remote_log_spool.bin")}, QDir::Files,
                           QDirIterator::Subdirectories);
        // No spool file yet counts as no bytes, so the wait for the errors goes on.
        if (!files.hasNext()) {
            return {};
        }
        QFile file(files.next());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_outputs.isValid());
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _user = std::make_unique<ClientLauncher>(_x.display());
        ClientLauncher::Client windowed = _user->start({}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(windowed);
        const quint64 window = _windows.managedWindow(windowed, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.signIn(window);
        // A check that fails inside signIn() only returns from signIn(), so the failure has to be
        // asked for here.
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn").toBool(), stepLimitMs);
        const CommandRun quit = run({QStringLiteral("--quit")});
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        QVERIFY(windowed.process->waitForFinished(10000));
    }

    void errorsLoggedWhileTheDatabaseIsDownArriveOnceAfterACrash() {
        // Stopped before the client starts, so this run never reaches the database and its errors
        // can only wait in the spool.
        QVERIFY(postgres(QStringLiteral("stop")).contains("\"running\":false"));
        // Filled in the order of sending, from "bad-01" to "bad-40", and later compared with the
        // rows in id order.
        QStringList expected;
        {
            Headless client = startHeadless();
            const auto stop = endWhenDone(client);
            QVERIFY2(waitFor([&] { return status().value(u"signedIn").toBool(); }, startLimitMs),
                     "the headless client did not sign in");
            const CommandRun on = run({QStringLiteral("--node"), QStringLiteral("on")});
            QVERIFY2(on.exitCode == 0, qPrintable(on.err));
            for (int n = 1; n <= errors; ++n) {
                const QString balance = u"bad-"_s + numbered(n);
                gatewayCommand(_devnet, {{u"action"_s, u"send"_s},
                                         {u"kind"_s, u"message"_s},
                                         {u"canister"_s, u"node"_s},
                                         {u"data"_s, QJsonObject{{u"function"_s, u"NOTIFICATION"_s},
                                                                 {u"type"_s, u"TWITTER_POST"_s},
                                                                 {u"balance"_s, balance}}}});
                expected.append(unreadable + numbered(n));
            }
            // All forty are on disk before the crash.
            QVERIFY2(waitFor([&] { return spoolBytes().count(unreadable.toUtf8()) == errors; },
                             stepLimitMs),
                     qPrintable(QString::number(spoolBytes().count(unreadable.toUtf8()))));
            QVERIFY(client.output().contains(u"❌ Failed to connect to PostgreSQL"));
            // SIGKILL cannot be handled, so no final flush runs and only what is already on disk
            // survives.
            client.process->kill();
            QVERIFY(client.process->waitForFinished(30000));
            // Death by a signal is reported as CrashExit; a client that had ended by itself would
            // fail here.
            QCOMPARE(client.process->exitStatus(), QProcess::CrashExit);
        }
        QVERIFY(storedNotices().isEmpty());
        QVERIFY(postgres(QStringLiteral("start")).contains("\"running\":true"));

        {
            Headless client = startHeadless();
            const auto stop = endWhenDone(client);
            // At least, not exactly: surplus rows end the wait too, and the comparison after the
            // quit then catches them.
            QVERIFY2(waitFor([&] { return storedNotices().size() >= errors; }, startLimitMs),
                     qPrintable(storedNotices().join(u", ")));
            QVERIFY(client.output().contains(u"logs waiting from the last run"));
            const CommandRun quit = run({QStringLiteral("--quit")});
            QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
            QVERIFY(client.process->waitForFinished(30000));
        }
        // Compares the whole list, so a lost, doubled or misplaced notice fails. The client has
        // ended by now, so rows written by its last flush are included.
        QCOMPARE(storedNotices(), expected);
        // Ended normally, the client folded the error log's journal into its file, with the
        // errors of the run that crashed.
        QFile errorLog(_user->environment().value(QStringLiteral("HOME")) +
                       u"/Documents/error_logs.json"_s);
        QVERIFY(errorLog.open(QIODevice::ReadOnly));
        QCOMPARE(errorLog.readAll().count(unreadable.toUtf8()), errors);

        // A start after that sends none of them again.
        Headless client = startHeadless();
        const auto stop = endWhenDone(client);
        // Quitting before the sink has connected would prove nothing, as it would have had no
        // chance to send a notice again.
        QVERIFY2(waitFor([&] { return client.output().contains(u"✅ Connected to PostgreSQL"); },
                         startLimitMs),
                 "the sink did not connect");
        const CommandRun quit = run({QStringLiteral("--quit")});
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        QVERIFY(client.process->waitForFinished(30000));
        // Its final flush has run: what it had queued is in the table.
        QVERIFY(client.output().contains(u"🔌 Disconnected from PostgreSQL"));
        QCOMPARE(storedNotices(), expected);
    }
};

QTEST_GUILESS_MAIN(HostLogSpoolTest)
#include "host_log_spool_test.moc"
