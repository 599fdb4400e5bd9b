// One instance per user over a real local socket: claiming, handing a link over, bad
// messages, and what a crashed instance leaves behind.
#include "platform/control_frame.h"
#include "platform/hand_off_message.h"
#include "platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <sys/wait.h>
#include <unistd.h>

using norvane::platform::ControlFrame;
using norvane::platform::HandOffMessage;
using norvane::platform::SingleInstance;
using Role = SingleInstance::Role;
using Outcome = SingleInstance::Answer::Outcome;
using namespace std::chrono_literals;

namespace {

// The single-instance guard is driven through its real lock file and local socket: who becomes
// primary, how links and commands travel, how malformed bytes are dropped and how stale files are
// overcome. init() gives each test a fresh runtime folder, so this one key can be shared without
// one test seeing another's files. The primary lives on the test's thread and answers from its
// event loop, so clients that wait for it run through offThread(), which keeps that loop turning.
// The files are expected under the key plus .lock and .socket.
const QString key = QStringLiteral("norvanenetwork-test");

// Runs `work` on a thread of its own while this thread's event loop keeps serving, and
// returns its result.
template <class Work> auto offThread(Work work) {
    // The result is default-constructed first and assigned by the thread, so `work` has to return
    // a value of a type that allows both.
    decltype(work()) result{};
    // The lambda refers to `work` and `result` in this stack frame, so the function must not
    // return before the thread has finished.
    std::unique_ptr<QThread> thread(QThread::create([&] { result = work(); }));
    thread->start();
    // Each round waits up to 10 ms for the thread and then handles this thread's events. A plain
    // wait() would leave the primary unable to answer the very client the thread is waiting in,
    // until that client ran out of time.
    while (!thread->wait(QDeadlineTimer(10))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The assignment removes the
    // previous folder, and the variable is set anew because a test may have unset it or changed
    // the folder's rights.
    void init() {
        _runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(_runtime->isValid());
        // The folder is used for the lock only while it is private to its owner;
        // runtimeFolderOfTheUsersOwn() shows the fallback when it is not.
        QFile::setPermissions(_runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", _runtime->path().toLocal8Bit());
    }

    // All three objects live in one process, so the lock has to exclude other objects and not just
    // other processes.
    void firstStartClaimsLaterStartsFindIt() {
        SingleInstance first(key);
        QCOMPARE(first.claim(), Role::Primary);
        SingleInstance second(key);
        QCOMPARE(second.claim(), Role::Secondary);
        SingleInstance third(key);
        QCOMPARE(third.claim(), Role::Secondary);
    }

    void handOffDeliversTheLinkBeforeItReturns() {
        SingleInstance running(key);
        QCOMPARE(running.claim(), Role::Primary);
        QSignalSpy handedOff(&running, &SingleInstance::handedOff);

        const QString link = QStringLiteral("norvanenetwork://nodeapp?del=%7B%22a%22%3A1%7D");
        // The && skips the hand-off if the claim gives another role, so `delivered` stands for
        // both: the later start found the first one, and its link was acknowledged within the
        // limit.
        const bool delivered = offThread([&] {
            SingleInstance later(key);
            return later.claim() == Role::Secondary && later.handOff(link, 10s);
        });
        QVERIFY(delivered);
        // The answer comes after the link was announced.
        QCOMPARE(handedOff.count(), 1);
        QCOMPARE(handedOff.first().first().toString(), link);

        // An empty link still counts as a hand-off and is announced as an empty string. No claim()
        // comes before it, so handing off does not depend on one.
        QVERIFY(offThread([] { return SingleInstance(key).handOff(QString(), 10s); }));
        QCOMPARE(handedOff.count(), 2);
        QCOMPARE(handedOff.last().first().toString(), QString());
    }

    void badMessageIsDroppedAndTheInstanceKeepsServing() {
        SingleInstance running(key);
        QCOMPARE(running.claim(), Role::Primary);
        QSignalSpy handedOff(&running, &SingleInstance::handedOff);

        const QString serverName = running.serverName();
        const bool droppedUnanswered = offThread([&] {
            QLocalSocket socket;
            socket.connectToServer(serverName);
            if (!socket.waitForConnected(5000)) {
                return false;
            }
            // Only a few bytes follow the header and the client then just waits, so the running
            // side has to give up on the message without ever receiving a whole one.
            socket.write(QByteArray::fromHex("7fffffff") + "never this much");
            socket.waitForBytesWritten(5000);
            // Dropped: the connection closes with no answer.
            socket.waitForDisconnected(10000);
            // Both halves matter: the unconnected state shows that the other side closed, and the
            // absence of unread bytes shows that it did not answer first.
            return socket.state() == QLocalSocket::UnconnectedState && socket.bytesAvailable() == 0;
        });
        QVERIFY(droppedUnanswered);
        QCOMPARE(handedOff.count(), 0);

        // The same running instance must still take a valid link, and the count of 1 shows that
        // this is the only one announced.
        QVERIFY(offThread([] {
            return SingleInstance(key).handOff(QStringLiteral("norvanenetwork://nodeapp"), 10s);
        }));
        QCOMPARE(handedOff.count(), 1);
    }

    void handOffFailsInTimeWhenNoInstanceAnswers() {
        // Someone holds the lock but never listens.
        QLockFile lock(_runtime->filePath(key + u".lock"));
        // The lock names this living process, so it cannot be taken for a stale one and the claim
        // below has to end as Secondary.
        QVERIFY(lock.tryLock());
        SingleInstance later(key);
        QCOMPARE(later.claim(), Role::Secondary);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!later.handOff(QStringLiteral("norvanenetwork://nodeapp"), 1500ms));
        // The bound is far above the 1500 ms limit: it catches a wait that ignores the limit
        // without failing on a slow machine.
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(later.error().startsWith(u"The running instance cannot be reached"));
    }

    void leftoversOfACrashedInstanceDoNotBlockTheNextStart() {
        // A crashed instance leaves its lock file (naming a dead process) and socket.
        const QString lockPath = _runtime->filePath(key + u".lock");
        const pid_t child = fork();
        if (child == 0) {
            QLockFile lock(lockPath);
            // _exit() runs no destructors, so QLockFile never removes its file, just as in a
            // crash. The exit code tells the parent whether the lock was really taken.
            _exit(lock.tryLock() ? 0 : 1);
        }
        int status = 0;
        // Until the child is reaped its process id still exists, and the lock could look as if it
        // had a living holder.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(lockPath));
        // An ordinary file occupies the socket's path, so the new instance can listen there only
        // after clearing it.
        QFile leftoverSocket(_runtime->filePath(key + u".socket"));
        QVERIFY(leftoverSocket.open(QIODevice::WriteOnly));
        leftoverSocket.close();

        SingleInstance next(key);
        QCOMPARE(next.claim(), Role::Primary);
        QSignalSpy handedOff(&next, &SingleInstance::handedOff);
        // Being Primary says only that the lock was won; a delivered link shows that the instance
        // also listens.
        QVERIFY(offThread([] {
            return SingleInstance(key).handOff(QStringLiteral("norvanenetwork://nodeapp?x=1"), 10s);
        }));
        QCOMPARE(handedOff.count(), 1);
    }

    void commandIsAnsweredEvenLater() {
        SingleInstance running(key);
        QCOMPARE(running.claim(), Role::Primary);
        // The handler returns 200 ms before the answer is sent, so the connection has to stay open
        // until `reply` is called. `reply` and `request` are captured by value because the
        // handler's parameters are gone by then, and `running` as the timer's context cancels the
        // call if it is destroyed.
        running.setRequestHandler([&running](const QByteArray& request,
                                             SingleInstance::Reply reply) {
            // Answered from the event loop, as a command that waits for the node would.
            QTimer::singleShot(200ms, &running, [request, reply] { reply("done: " + request); });
        });
        const SingleInstance::Answer answer =
            offThread([] { return SingleInstance(key).ask("switch", 10s); });
        QCOMPARE(answer.outcome, Outcome::Answered);
        QCOMPARE(answer.payload, QByteArray("done: switch"));
        // Asking claimed nothing: the running instance still holds the lock.
        QCOMPARE(SingleInstance(key).claim(), Role::Secondary);
    }

    void askWithoutARunningInstanceSaysSo() {
        // One timer spans both calls to ask(). Each has a limit of 10 s, so if either waited it
        // out the check for 8 s at the end would fail.
        QElapsedTimer timer;
        timer.start();
        // Nothing has claimed in this fresh folder, so there is neither a lock nor a socket to
        // find.
        const SingleInstance::Answer nothing = SingleInstance(key).ask("status", 10s);
        QCOMPARE(nothing.outcome, Outcome::NotRunning);

        // What a crashed instance left behind: a lock naming a dead process, and its socket.
        const pid_t child = fork();
        if (child == 0) {
            QLockFile lock(_runtime->filePath(key + u".lock"));
            _exit(lock.tryLock() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QFile leftoverSocket(_runtime->filePath(key + u".socket"));
        QVERIFY(leftoverSocket.open(QIODevice::WriteOnly));
        leftoverSocket.close();
        const SingleInstance::Answer crashed = SingleInstance(key).ask("status", 10s);
        QCOMPARE(crashed.outcome, Outcome::NotRunning);
        // Neither waited for the whole limit.
        QVERIFY(timer.elapsed() < 8000);
    }

    void malformedCommandsAreDroppedUnanswered_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("longer than a command may be")
            << QByteArray::fromHex("01ffffff") + QByteArray(8192, 'x');
        // The body is built from the constant and is one byte too long, the smallest excess there
        // is. The header's bytes are written out and do not follow the constant if it changes.
        QTest::newRow("just over the limit")
            << QByteArray::fromHex("01001001") + QByteArray(ControlFrame::maxRequestBytes + 1, ' ');
        QTest::newRow("unknown kind") << QByteArray::fromHex("05000002") + "{}";
        // The frame comes from encode() itself and is well formed, so its kind is the only reason
        // to drop it. The result is dereferenced unchecked, so encoding this payload has to
        // succeed.
        QTest::newRow("an answer where a command belongs")
            << *ControlFrame::encode(ControlFrame::Kind::Answer, "{}");
    }

    void malformedCommandsAreDroppedUnanswered() {
        QFETCH(QByteArray, bytes);
        SingleInstance running(key);
        QCOMPARE(running.claim(), Role::Primary);
        // The count must be 0 after the malformed bytes and 1 after the valid command. The second
        // check proves that the handler was in place, so the 0 is not due to a missing one.
        int handled = 0;
        running.setRequestHandler([&handled](const QByteArray&, SingleInstance::Reply reply) {
            ++handled;
            reply("answered");
        });
        const QString serverName = running.serverName();
        const bool droppedUnanswered = offThread([&] {
            QLocalSocket socket;
            socket.connectToServer(serverName);
            if (!socket.waitForConnected(5000)) {
                return false;
            }
            socket.write(bytes);
            socket.waitForBytesWritten(5000);
            socket.waitForDisconnected(10000);
            return socket.state() == QLocalSocket::UnconnectedState && socket.bytesAvailable() == 0;
        });
        QVERIFY(droppedUnanswered);
        QCOMPARE(handled, 0);
        // And it keeps serving.
        const SingleInstance::Answer answer =
            offThread([] { return SingleInstance(key).ask("status", 10s); });
        QCOMPARE(answer.outcome, Outcome::Answered);
        QCOMPARE(handled, 1);
    }

    // Without a runtime folder of this user's own (unset, too open, another user's) the
    // lock and socket go to a private folder in the data folder; a link put in that
    // folder's place is not followed, and then nothing claims at all.
    void runtimeFolderOfTheUsersOwn_data() {
        QTest::addColumn<QString>("runtime"); // "unset", "open", "foreign" or "private"
        QTest::addColumn<bool>("linkInPlace");
        QTest::addColumn<bool>("inDataFolder");
        QTest::newRow("private XDG_RUNTIME_DIR") << u"private"_qs << false << false;
        QTest::newRow("unset") << u"unset"_qs << false << true;
        QTest::newRow("readable by others") << u"open"_qs << false << true;
        QTest::newRow("another user's") << u"foreign"_qs << false << true;
        // The test returns for this row before it reads inDataFolder, so that column has no effect
        // here.
        QTest::newRow("a link in the data folder") << u"unset"_qs << true << true;
    }

    void runtimeFolderOfTheUsersOwn() {
        QFETCH(QString, runtime);
        QFETCH(bool, linkInPlace);
        QFETCH(bool, inDataFolder);
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        // The guard runs on each way out, including the early returns inside QVERIFY, QCOMPARE and
        // QSKIP, so later tests do not inherit a data folder that has been deleted.
        const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });
        if (runtime == u"unset") {
            qunsetenv("XDG_RUNTIME_DIR");
        } else if (runtime == u"open") {
            QFile::setPermissions(_runtime->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
        } else if (runtime == u"foreign") {
            // Only root may give a folder away, so for other users the row is skipped and not
            // failed.
            if (geteuid() != 0) {
                QSKIP("giving a folder to another user needs root");
            }
            // The rights stay owner-only from init(), so the owner is the only thing wrong with
            // the folder.
            QCOMPARE(chown(QFile::encodeName(_runtime->path()).constData(), 65534, 65534), 0);
        }
        // The location follows XDG_DATA_HOME, so it must be asked for after the variable is set
        // above.
        const QString dataFolder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString privateFolder = dataFolder + u"/runtime";
        QTemporaryDir elsewhere;
        if (linkInPlace) {
            // The link's parent folder has to exist before the link can be made in it.
            QVERIFY(QDir().mkpath(dataFolder));
            QVERIFY(QFile::link(elsewhere.path(), privateFolder));
        }

        SingleInstance first(key);
        if (linkInPlace) {
            QCOMPARE(first.claim(), Role::Unavailable);
            QVERIFY(!first.error().isEmpty());
            // An empty target shows that no lock or socket was written through the link before the
            // claim was given up.
            QVERIFY(QDir(elsewhere.path()).isEmpty());
            return;
        }
        QCOMPARE(first.claim(), Role::Primary);
        const QString folder = inDataFolder ? privateFolder : _runtime->path();
        QVERIFY(QFile::exists(folder + u'/' + key + u".lock"));
        QCOMPARE(first.serverName(), folder + u'/' + key + u".socket");
        // Qt also reports what the current user may do, in separate User bits. They are masked out
        // so that the comparison covers owner, group and others, and any right beyond the owner's
        // three fails it.
        QCOMPARE(QFileInfo(folder).permissions() &
                     ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A later start finds the first one there, and so do commands.
        SingleInstance second(key);
        QCOMPARE(second.claim(), Role::Secondary);
        first.setRequestHandler([](const QByteArray&, SingleInstance::Reply reply) {
            reply(QByteArrayLiteral("here"));
        });
        const SingleInstance::Answer answer =
            offThread([] { return SingleInstance(key).ask(QByteArrayLiteral("status"), 10s); });
        QCOMPARE(answer.outcome, Outcome::Answered);
        QCOMPARE(answer.payload, QByteArrayLiteral("here"));
    }

    void lockIsFreeAgainAfterANormalEnd() {
        {
            // The inner scope ends the first instance before the next one claims. If its
            // destructor kept the lock, `next` would be Secondary, as in the first test.
            SingleInstance first(key);
            QCOMPARE(first.claim(), Role::Primary);
        }
        SingleInstance next(key);
        QCOMPARE(next.claim(), Role::Primary);
    }

private:
    // Owns the current test's runtime folder and deletes it when replaced by init() or destroyed
    // with the test object.
    std::unique_ptr<QTemporaryDir> _runtime;
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
