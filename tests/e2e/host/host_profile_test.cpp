// A node moved between two homes with a node profile file: signed in once with the window
// in the first home (X's pages need the X sign-in), backed up with --export-profile, and
// restored in a fresh home with --import-profile; there --headless runs it with the same
// principal and is rewarded for a task, with no window and no X login window. A wrong
// passphrase or a second backup over the file change nothing, and the passphrase never
// reaches an output or the error log.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

// Drives the real client program through one long scenario in which each step uses what the
// earlier ones left behind. A windowed client in the first home yields the principal and a live
// backup; once it has quit, command runs write, refuse and restore the backup file, and a headless
// client in the second home takes a task. Both homes share one X session and one local network,
// and status() is how the test sees inside a running client. Reordering the steps breaks them,
// since the principal, the backup's bytes and the command results are compared again further down.
constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;

// Distinctive, so that a leak anywhere is found by a plain search.
const QByteArray passphrase = "Zq7-passphrase-of-the-profile-test-4xW"_ba;

// Every file below `folder` that holds `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
    QStringList found;
    // QDir::Hidden brings in dot files, which the iterator would otherwise pass over. A folder
    // that does not exist gives an empty list.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // The size is checked before the file is read into memory: files of 64 MiB or more are
        // passed over, as are those that cannot be opened.
        if (file.size() < 64 * 1024 * 1024 && file.open(QIODevice::ReadOnly) &&
            file.readAll().contains(needle)) {
            found.append(file.fileName());
        }
    }
    return found;
}

} // namespace

class HostProfileTest : public QObject {
    Q_OBJECT

private:
    // _windows is built from _x, so _x has to stay declared before it.
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    QTemporaryDir _files;

    // Commands get the same environment as the headless client below. The launcher's part of it
    // selects the home, so passing first or second decides which node a command is about.
    CommandRun run(const ClientLauncher& launcher, const QStringList& arguments) const {
        return runClientCommand(
            withoutDisplay(launcher.environment(), _devnet.clientEnvironment(), Platform::Removed),
            arguments, commandLimitMs);
    }

    // A failed command gives an empty object, in which signedIn reads as false and principal as an
    // empty string. The polling checks can therefore call this before the client answers.
    QJsonObject status(const ClientLauncher& launcher) const {
        const CommandRun answer = run(launcher, {u"--status"_s});
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

    // The counter gives each call a file of its own, passphrase-1, then passphrase-2, so a later
    // passphrase never overwrites an earlier one. The file is closed on return, so its text is
    // written out before a command reads it.
    QString passphraseFile(const QByteArray& text) const {
        static int made = 0;
        const QString path = _files.filePath(u"passphrase-%1"_s.arg(++made));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text + '\n');
        }
        return path;
    }

    // Has to name the folder where the program keeps its data, because the searches with
    // filesHolding() look nowhere else.
    static QString dataFolder(const ClientLauncher& launcher) {
        return launcher.environment().value(u"XDG_DATA_HOME"_s) +
               u"/norvanenetwork/norvanenetwork"_s;
    }

private Q_SLOTS:
    // A check that fails here keeps Qt Test from running the test below.
    void initTestCase() {
        QVERIFY(_files.isValid());
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // X's pages show a login wall to a browser without the X sign-in.
        _devnet.setSetting(u"DEVNET_X_REQUIRE_SESSION"_s, u"1"_s);
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void aNodeMovesToAnotherHome() {
        ClientLauncher first(_x.display());
        QString principal;
        {
            // The inner block limits the windowed client's life: the guard ends it on every way
            // out, also when a check returns early.
            ClientLauncher::Client windowed = first.start({}, _devnet.clientEnvironment());
            const auto stop = stopWhenDone(windowed);
            const quint64 window = _windows.managedWindow(windowed, startLimitMs);
            QVERIFY2(window != 0, "the main window was not shown");
            _windows.signIn(window);
            // signIn() returns no result, and a failed check inside a called function leaves only
            // that function. Without this line the test would go on unsigned.
            QVERIFY(!QTest::currentTestFailed());
            QTRY_VERIFY_WITH_TIMEOUT(status(first).value(u"signedIn").toBool(), stepLimitMs);
            principal = status(first).value(u"principal").toString();
            QVERIFY(!principal.isEmpty());
            // While the client runs, it makes the backup: it holds the newest X sign-in.
            const CommandRun live =
                run(first, {u"--export-profile"_s, _files.filePath(u"live.norvane-node"_s),
                            u"--passphrase-file"_s, passphraseFile(passphrase)});
            QVERIFY2(live.exitCode == 0, qPrintable(live.err));
            QVERIFY2(live.out.contains(u"Backed up node " + principal + u" with its X sign-in"),
                     qPrintable(live.out));
            QVERIFY(QFileInfo::exists(_files.filePath(u"live.norvane-node"_s)));
            // The client has to be gone before the next export, which covers a backup made with no
            // client running.
            const CommandRun quit = run(first, {u"--quit"_s});
            QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
            QVERIFY(windowed.process->waitForFinished(30000));
        }

        // A new name, since live.norvane-node exists by now and an export does not write over a
        // file.
        const QString backup = _files.filePath(u"node.norvane-node"_s);
        const CommandRun exported =
            run(first, {u"--export-profile"_s, backup, u"--passphrase-file"_s,
                        passphraseFile(passphrase)});
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
        QVERIFY2(exported.out.contains(principal), qPrintable(exported.out));
        QVERIFY2(exported.out.contains(u"with its X sign-in"),
                 qPrintable(exported.out + exported.err));
        // Mode 0600 as its owner sees it: Qt reports the owner's rights a second time as the
        // current user's. A group or other bit, as in 0640, would fail the comparison.
        QCOMPARE(QFile::permissions(backup), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
        QFile backupFile(backup);
        QVERIFY(backupFile.open(QIODevice::ReadOnly));
        // Kept whole for the comparison after the refused second export. The principal is found in
        // these raw bytes, so it can be read without the passphrase.
        const QByteArray bytes = backupFile.readAll();
        QVERIFY(bytes.startsWith("NORVNODE"));
        QVERIFY(bytes.contains(principal.toLatin1()));
        // A second backup never replaces the first.
        const CommandRun again = run(first, {u"--export-profile"_s, backup, u"--passphrase-file"_s,
                                             passphraseFile("other-passphrase"_ba)});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(u"exists already"), qPrintable(again.err));
        QFile unchanged(backup);
        QVERIFY(unchanged.open(QIODevice::ReadOnly));
        QCOMPARE(unchanged.readAll(), bytes);

        ClientLauncher second(_x.display());
        // Has to run before the good restore: the search below takes any file that holds the
        // principal as left by this attempt.
        const CommandRun wrong = run(second, {u"--import-profile"_s, backup, u"--passphrase-file"_s,
                                              passphraseFile("not the passphrase"_ba)});
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY2(wrong.err.contains(u"The passphrase does not open this node profile"),
                 qPrintable(wrong.err));
        QVERIFY2(filesHolding(dataFolder(second), principal.toLatin1()).isEmpty(),
                 "a failed restore left the node behind");

        // Uses the same home as the failed attempt, so it also shows that a wrong passphrase does
        // not block a later restore.
        const CommandRun imported =
            run(second, {u"--import-profile"_s, backup, u"--passphrase-file"_s,
                         passphraseFile(passphrase)});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        QVERIFY2(imported.out.contains(u"Restored node " + principal), qPrintable(imported.out));

        // The restored node runs without any window: same principal, and rewarded.
        QProcess headless;
        headless.setProcessEnvironment(
            withoutDisplay(second.environment(), _devnet.clientEnvironment(), Platform::Removed));
        // Both channels go to one file, which the guard below prints on failure and the last check
        // searches for the passphrase.
        headless.setProcessChannelMode(QProcess::MergedChannels);
        const QString headlessOutput = _files.filePath(u"headless.txt"_s);
        headless.setStandardOutputFile(headlessOutput);
        endWithTheTest(headless);
        headless.start(QStringLiteral(NORVANE_CLIENT_PROGRAM), {u"--headless"_s});
        // Runs on every return from the test, including that of a failed check. Being declared
        // after headless, it is destroyed first and prints the log before the process object goes.
        const auto showOutput = qScopeGuard([&] {
            QFile log(headlessOutput);
            if (QTest::currentTestFailed() && log.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : log.readAll().split('\n')) {
                    qInfo("%s", line.constData());
                }
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(status(second).value(u"signedIn").toBool(), startLimitMs);
        QCOMPARE(status(second).value(u"principal").toString(), principal);
        const CommandRun on = run(second, {u"--node"_s, u"on"_s});
        QVERIFY2(on.exitCode == 0, qPrintable(on.err));
        // Counted before the dispatch, so that even a result that arrives at once is new: with 3
        // before, at least 4 are needed below.
        const qsizetype resultsBefore = gatewayState(_devnet)[u"results"].toArray().size();
        gatewayCommand(_devnet, {{u"action"_s, u"dispatch"_s}, {u"type"_s, u"TWITTER_PROFILE"_s}});
        const QStringList rewarded{u"rewarded"_s, u"recorded"_s};
        QJsonObject lastTask;
        QVERIFY2(waitFor(
                     [&] {
                         // lastTask is declared outside the lambda so that the failure message can
                         // show the last answer seen.
                         lastTask = status(second).value(u"lastTask").toObject();
                         return rewarded.contains(lastTask.value(u"outcome").toString());
                     },
                     180000),
                 QJsonDocument(lastTask).toJson(QJsonDocument::Compact).constData());
        // The client's own word is not enough; the gateway must have gained a result too.
        QVERIFY(gatewayState(_devnet)[u"results"].toArray().size() > resultsBefore);
        QCOMPARE(run(second, {u"--quit"_s}).exitCode, 0);
        // The process has ended before its output is searched, so nothing more can be written to
        // it.
        QVERIFY(headless.waitForFinished(60000));

        // The passphrase stayed where it was given.
        for (const CommandRun& command : {exported, again, wrong, imported}) {
            QVERIFY(!command.out.toUtf8().contains(passphrase));
            QVERIFY(!command.err.toUtf8().contains(passphrase));
        }
        QVERIFY(filesHolding(dataFolder(first), passphrase).isEmpty());
        QVERIFY(filesHolding(dataFolder(second), passphrase).isEmpty());
        QFile output(headlessOutput);
        QVERIFY(output.open(QIODevice::ReadOnly));
        QVERIFY(!output.readAll().contains(passphrase));
    }
};

// The test itself needs only a core application; the windows belong to the programs it starts.
QTEST_GUILESS_MAIN(HostProfileTest)
#include "host_profile_test.moc"
