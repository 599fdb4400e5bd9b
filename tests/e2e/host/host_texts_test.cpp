// The texts of the real program's screens as a screen reader reads them (AT-SPI), against a
// local network of the test's own, driven with clicks under Xvfb with openbox: a fresh
// account's reward history keeps its placeholder row and says there is no reward yet;
// once the node has done its first task, the Activity table names the task's kind in
// words with the raw kind as the cell's description (its tooltip).
#include "accessibility_bus.h"
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int taskLimitMs = 180000;

const QStringList kindWords{u"Post"_s, u"Profile"_s, u"Follow list"_s, u"Page"_s};

} // namespace

class HostTextsTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    AccessibilityBus _access;

    // Clicks the leftmost text named `name` where the screen shows it.
    bool clickText(qint64 pid, const QString& name) const {
        const QList<AccessibilityBus::Object> found = _access.named(pid, name);
        const AccessibilityBus::Object* leftmost = nullptr;
        for (const AccessibilityBus::Object& object : found) {
            if (!object.box.isEmpty() && (!leftmost || object.box.x() < leftmost->box.x())) {
                leftmost = &object;
            }
        }
        if (!leftmost) {
            return false;
        }
        const QPoint at = leftmost->box.center();
        int exitCode = -1;
        _x.tool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")},
                &exitCode);
        return exitCode == 0;
    }

    bool shows(qint64 pid, const QString& name) const {
        return !_access.named(pid, name).isEmpty();
    }

    // Opens the reward history page anew (its rows are read as it opens).
    void openRewardHistory(qint64 pid) const {
        QVERIFY(clickText(pid, u"Dashboard"_s));
        QVERIFY(waitFor([&] { return shows(pid, u"Total Balance"_s); }, stepLimitMs));
        QVERIFY(clickText(pid, u"Reward History"_s));
        QVERIFY(waitFor([&] { return shows(pid, u"Reward Points"_s); }, stepLimitMs));
    }

    QJsonObject status(const ClientLauncher& launcher) const {
        const CommandRun answer =
            runClientCommand(withoutDisplay(launcher.environment(), _devnet.clientEnvironment()),
                             {QStringLiteral("--status")}, stepLimitMs);
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString bus = _access.start(_x.display());
        QVERIFY2(bus.isEmpty(), qPrintable(bus));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void rewardHistoryAndActivityInWords() {
        ClientLauncher user(_x.display());
        QProcessEnvironment environment = _devnet.clientEnvironment();
        const QProcessEnvironment access = _access.clientEnvironment();
        for (const QString& name :
             {u"DBUS_SESSION_BUS_ADDRESS"_s, u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s}) {
            environment.insert(name, access.value(name));
        }
        ClientLauncher::Client client = user.start({}, environment);
        const auto stop = stopWhenDone(client);
        const quint64 window = _windows.managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.signIn(window);
        QVERIFY(!QTest::currentTestFailed());
        const qint64 pid = client.process->processId();
        QVERIFY2(waitFor([&] { return shows(pid, u"Reward History"_s); }, stepLimitMs),
                 "the side bar cannot be read");

        // A fresh account: the day's placeholder row, and the note that there is no reward.
        openRewardHistory(pid);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(waitFor([&] { return shows(pid, u"No rewards yet"_s); }, stepLimitMs),
                 "no empty-state note");
        QVERIFY(shows(pid, u"0.000"_s));

        // The node on; the network's first task rewarded.
        QVERIFY(clickText(pid, u"Dashboard"_s));
        QVERIFY(waitFor([&] { return shows(pid, u"On"_s); }, stepLimitMs));
        QVERIFY(clickText(pid, u"On"_s));
        QJsonObject lastTask;
        QVERIFY2(waitFor(
                     [&] {
                         lastTask = status(user).value(u"lastTask").toObject();
                         const QString outcome = lastTask.value(u"outcome").toString();
                         return outcome == u"rewarded" || outcome == u"recorded";
                     },
                     taskLimitMs),
                 QJsonDocument(lastTask).toJson(QJsonDocument::Compact).constData());
        const QString kind = lastTask.value(u"type").toString();
        QVERIFY(kind.startsWith(u"TWITTER_"));

        // Activity: the kind in words, the raw kind only as the cell's description.
        QVERIFY(clickText(pid, u"Activity"_s));
        QList<AccessibilityBus::Object> cells;
        QVERIFY2(waitFor(
                     [&] {
                         cells.clear();
                         for (const AccessibilityBus::Object& object : _access.objects(pid)) {
                             if (object.description == kind) {
                                 cells.append(object);
                             }
                         }
                         return !cells.isEmpty();
                     },
                     stepLimitMs),
                 qPrintable(u"no cell described as " + kind));
        for (const AccessibilityBus::Object& cell : std::as_const(cells)) {
            QVERIFY2(kindWords.contains(cell.name), qPrintable(cell.name));
        }
        QVERIFY2(!shows(pid, kind), "the raw kind is shown as a text");
    }
};

QTEST_GUILESS_MAIN(HostTextsTest)
#include "host_texts_test.moc"
