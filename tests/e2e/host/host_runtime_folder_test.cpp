// The real program started without XDG_RUNTIME_DIR (ssh without a login session, cron),
// by a user of its own, while another local user has taken /tmp/runtime-<user> first: the
// client keeps its lock and socket in a private folder of its data folder, so a second
// start still finds it, --status reaches it and a second --headless does not start.
#include "client_command.h"
#include "client_launcher.h"
#include "client_program.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the client under a throwaway account by way of setpriv, while the test process itself stays
// root. initTestCase() makes two accounts, copies the program to where they can reach it, prepares
// the shared _environment and lets the second account occupy the name in /tmp. The tests then use
// start() for windowed clients that keep running and run() for commands that end by themselves;
// both build their command line with LocalUser::command(). The first test ends its client with
// --quit, the second changes the data folder for a single run, and cleanupTestCase() removes the
// accounts and the occupied folder.
constexpr int startLimitMs = 240000;
constexpr int commandLimitMs = 150000;

// Gains no rights by itself: it relies on the root check in initTestCase(). A tool that does not
// start, crashes or takes over a minute gives -1, so callers need only compare with 0.
int runAsRoot(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A local user made for this test, removed with it.
struct LocalUser {
    QString name;
    // Meaningful only after create() has returned true; until then both ids hold 0, which is
    // root's.
    uid_t uid = 0;
    gid_t gid = 0;

    bool create(const QString& wanted) {
        if (runAsRoot(QStringLiteral("useradd"),
                      {QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                       QStringLiteral("/usr/sbin/nologin"), wanted}) != 0) {
            return false;
        }
        // Set as soon as the account exists and before the lookup, so that remove() deletes it
        // even if the lookup fails.
        name = wanted;
        const passwd* entry = getpwnam(qPrintable(name));
        if (entry == nullptr) {
            return false;
        }
        // getpwnam() returns a pointer to storage that a later call may overwrite, so the ids are
        // copied at once.
        uid = entry->pw_uid;
        gid = entry->pw_gid;
        return true;
    }

    // An empty name means there is no account to delete, so this may be called twice or after a
    // skipped start.
    void remove() {
        if (!name.isEmpty()) {
            runAsRoot(QStringLiteral("userdel"), {name});
            name.clear();
        }
    }

    // `program arguments` as this user.
    QStringList command(const QString& program, const QStringList& arguments) const {
        // --clear-groups drops root's supplementary groups, and "--" ends setpriv's own options.
        // With id 1001 the arguments are --reuid=1001 --regid=1001 --clear-groups -- program
        // --status, and --status reaches the program.
        return QStringList{QStringLiteral("--reuid=%1").arg(uid),
                           QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"),
                           QStringLiteral("--"), program} +
               arguments;
    }
};

} // namespace

class HostRuntimeFolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Skipping here skips the tests as well, but cleanupTestCase() still runs and has to cope
        // with members that were never set.
        if (geteuid() != 0) {
            QSKIP("making the test's local users needs root");
        }
        // The process id keeps runs at the same time apart: process 4321 makes nvclient4321 and
        // nvintruder4321.
        const QString suffix = QString::number(QCoreApplication::applicationPid());
        QVERIFY(_client.create(u"nvclient" + suffix));
        QVERIFY(_intruder.create(u"nvintruder" + suffix));
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        _launcher = std::make_unique<ClientLauncher>(_x.display());
        QVERIFY(_launcher->isValid());

        // The build may lie where the client's user cannot reach it (a clone in root's own
        // temporary folder): the program and its libraries are copied where every user can.
        QVERIFY(_programCopy.isValid());
        const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther;
        // One level above the program's folder: for a program in build/bin this is build, below
        // which the libraries lie.
        const QDir build(QFileInfo(clientProgram()).dir().filePath(QStringLiteral("..")));
        const QDir copy(_programCopy.path());
        QVERIFY(copy.mkpath(QStringLiteral("bin")) && copy.mkpath(QStringLiteral("lib")));
        const QList<std::pair<QString, QString>> pieces{
            {clientProgram(), copy.filePath(QStringLiteral("bin/norvanenetwork"))},
            {build.filePath(QStringLiteral("src/app/libapp.so")),
             copy.filePath(QStringLiteral("lib/libapp.so"))},
            {build.filePath(QStringLiteral("src/platform/libnorvane_platform.so")),
             copy.filePath(QStringLiteral("lib/libnorvane_platform.so"))}};
        for (const auto& [from, to] : pieces) {
            QVERIFY2(QFile::copy(from, to), qPrintable(from));
            QVERIFY(QFile::setPermissions(to, everyone));
        }
        // The folders need the execute bit for others too, or the files in them cannot be reached.
        // QTemporaryDir makes its folder for the owner alone.
        for (const QString& folder : {copy.path(), copy.filePath(QStringLiteral("bin")),
                                      copy.filePath(QStringLiteral("lib"))}) {
            QVERIFY(QFile::setPermissions(folder, everyone));
        }
        // Comes after the copying, which still needs clientProgram() to name the built program.
        // From here on start() and run() use the copy.
        setClientProgram(copy.filePath(QStringLiteral("bin/norvanenetwork")));

        // The client's folders are its user's; the session gives it no runtime folder.
        _environment = _launcher->environment();
        _environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                            copy.filePath(QStringLiteral("lib")));
        _environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // The folder that holds HOME. start() puts its trace and output files there, so the chown
        // below covers the whole tree and not just the home.
        _root = QFileInfo(_environment.value(QStringLiteral("HOME"))).path();
        QCOMPARE(runAsRoot(QStringLiteral("chown"),
                           {QStringLiteral("-R"),
                            QStringLiteral("%1:%2").arg(_client.uid).arg(_client.gid), _root}),
                 0);
        // The other user takes the shared name first, open to everyone.
        _taken = u"/tmp/runtime-" + _client.name;
        // Done before any client starts, and as the other account, so that the folder belongs to
        // that one. With -m the mode is 0777 whatever the umask.
        QCOMPARE(
            runAsRoot(QStringLiteral("setpriv"),
                      _intruder.command(QStringLiteral("mkdir"),
                                        {QStringLiteral("-m"), QStringLiteral("0777"), _taken})),
            0);
    }

    void cleanupTestCase() {
        // The client goes first, since userdel refuses an account that still has running
        // processes.
        stop(_running);
        // An empty path would make QDir mean the working directory, and that would be deleted
        // instead.
        if (!_taken.isEmpty()) {
            QDir(_taken).removeRecursively();
        }
        _client.remove();
        _intruder.remove();
    }

    void theGuardHoldsAndCommandsFindTheClient() {
        // Kept in a member, so that cleanupTestCase() can end the client if a check below returns
        // early.
        _running = start({}, u"first"_qs);
        QVERIFY2(!ClientLauncher::waitUntilShown(_running.tracePath, startLimitMs).isEmpty(),
                 qPrintable(ClientLauncher::output(_running)));

        const CommandRun status = run({QStringLiteral("--status")});
        QVERIFY2(status.exitCode == 0, qPrintable(status.err));
        const QJsonObject object = QJsonDocument::fromJson(status.out.toUtf8()).object();
        // Compared as a JSON value: a missing signedIn is undefined, not false, and would fail.
        QCOMPARE(object.value(u"signedIn"), QJsonValue(false));

        // A second windowed start hands over; a second headless one refuses to start.
        ClientLauncher::Client second = start({}, u"second"_qs);
        QVERIFY(second.process->waitForFinished(commandLimitMs));
        QVERIFY2(second.process->exitCode() == 0, qPrintable(ClientLauncher::output(second)));
        // An empty trace means that the second process showed no window of its own; the "front"
        // line is awaited in the first client's trace instead.
        QVERIFY(ClientLauncher::traceLines(second.tracePath).isEmpty());
        QVERIFY(!ClientLauncher::waitForTrace(
                     _running.tracePath, [](const QString& line) { return line == u"front"; },
                     commandLimitMs)
                     .isEmpty());
        const CommandRun headless = run({QStringLiteral("--headless")});
        QCOMPARE(headless.exitCode, 1);
        QVERIFY2(headless.err.contains(u"already running"), qPrintable(headless.err));

        // The lock and socket are in a folder of the client's own; nothing in the other's.
        const QString folder = _environment.value(QStringLiteral("XDG_DATA_HOME")) +
                               QStringLiteral("/norvanenetwork/norvanenetwork/runtime");
        // lstat() does not follow a symbolic link, so a link in the folder's place would fail the
        // S_ISDIR check even if it led to a folder.
        struct stat info {};
        QCOMPARE(lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, _client.uid);
        // The mask keeps the set-id and sticky bits along with the permissions, so 0700 has to
        // match exactly; 02700 would fail.
        QCOMPARE(info.st_mode & 07777, 0700u);
        QVERIFY(QFile::exists(folder + QStringLiteral("/norvanenetwork.lock")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/norvanenetwork.socket")));
        QVERIFY(QDir(_taken).isEmpty());

        const CommandRun quit = run({QStringLiteral("--quit")});
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        QVERIFY(_running.process->waitForFinished(commandLimitMs));
    }

    // With no folder of its own to be had (a data folder it may not write), no lock can be
    // held, and no client starts: one might run unseen.
    void withoutALockNoClientStarts() {
        const QString closed = _root + u"/closed-data";
        QVERIFY(QDir().mkpath(closed));
        // Mode 0505. The folder is made by root after the chown, so the client counts as "other":
        // it can list and enter the folder but neither write in it nor change its mode.
        QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QProcessEnvironment saved = _environment;
        _environment.insert(QStringLiteral("XDG_DATA_HOME"), closed);
        const CommandRun headless = run({QStringLiteral("--headless")});
        // Restored before the checks, because a failed check returns at once and would leave the
        // changed data folder in place.
        _environment = saved;
        QCOMPARE(headless.exitCode, 1);
        QVERIFY2(headless.err.contains(u"cannot hold the single-instance lock"),
                 qPrintable(headless.err));
    }

private:
    // Each name gives a client its own trace and output file, so two clients can be told apart.
    // Returning means only that the start was waited for; callers wait for the trace or the exit
    // themselves.
    ClientLauncher::Client start(const QStringList& arguments, const QString& name) {
        ClientLauncher::Client client;
        client.tracePath = _root + u"/trace-" + name + u".txt";
        client.outputPath = _root + u"/output-" + name + u".txt";
        QProcessEnvironment environment = _environment;
        environment.insert(QStringLiteral("NORVANE_HOST_TRACE"), client.tracePath);
        client.process = std::make_unique<QProcess>();
        client.process->setProcessEnvironment(environment);
        client.process->setProcessChannelMode(QProcess::MergedChannels);
        client.process->setStandardOutputFile(client.outputPath);
        endWithTheTest(*client.process);
        client.process->start(QStringLiteral("setpriv"),
                              _client.command(clientProgram(), arguments));
        client.process->waitForStarted(30000);
        return client;
    }

    // Waits for the end and so suits only commands that finish by themselves. After a timeout the
    // result goes back unfilled, and a crash gives exit code -1.
    CommandRun run(const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(withoutDisplay(_environment));
        endWithTheTest(process);
        process.start(QStringLiteral("setpriv"), _client.command(clientProgram(), arguments));
        CommandRun result;
        if (!process.waitForFinished(commandLimitMs)) {
            process.kill();
            process.waitForFinished(10000);
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    static void stop(ClientLauncher::Client& client) {
        // There is no process if start() was never reached, and a client that has quit needs no
        // stopping.
        if (client.process && client.process->state() != QProcess::NotRunning) {
            ClientLauncher::stop(client);
        }
    }

    LocalUser _client;
    LocalUser _intruder;
    XSession _x;
    // Made only once the X session runs, as it needs that session's display.
    std::unique_ptr<ClientLauncher> _launcher;
    QProcessEnvironment _environment;
    QString _root;
    QString _taken;
    // A member, so that the copied program stays in place until the test object goes.
    QTemporaryDir _programCopy{QStringLiteral("/tmp/norvane-program-XXXXXX")};
    ClientLauncher::Client _running;
};

QTEST_GUILESS_MAIN(HostRuntimeFolderTest)
#include "host_runtime_folder_test.moc"
