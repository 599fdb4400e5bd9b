// The client's performance budgets measured on the real program against a local network
// of its own, under a private X display with a window manager:
//   1. a start with a saved sign-in: spawn to first frame, first frame to the dashboard;
//   2. PSS of the program and its web engine with the node on and idle after its first
//      task; and after every few tasks at a short cadence, with the drift after warm-up;
//   3. CPU of the whole process tree with the node on and no task.
// Phases: sign in once through the window and quit; several restore starts; node on,
// idle memory and CPU; the devnet restarted with a short cadence, and the task run.
//
//   node_budget [program] [--restores N] [--idle-seconds S] [--tasks N] ...
//
// Run it on an optimised build (the bench preset) on a quiet machine.
#include "budget_report.h"
#include "client_command.h"
#include "client_launcher.h"
#include "client_program.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "process_usage.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

using norvane::bench::BudgetReport;
using norvane::bench::TreeCpu;
using norvane::bench::TreeMemory;
using norvane::bench::treeMemory;
using norvane::test::DevnetProcess;

namespace {

constexpr int startLimitMs = 240000;
constexpr int commandLimitMs = 150000;
constexpr int firstTaskLimitMs = 180000;
// A node left on comes on again within this after the dashboard, or not by itself.
constexpr int resumeLimitMs = 30000;
// A task the network gave up on is followed by the next after its timeout (120 s).
constexpr int taskStallLimitMs = 300000;
// A task cadence longer than any idle window: no task but the node's first.
constexpr int idleCadenceMs = 3600000;

struct Options {
    int restores = 5;
    int idleSeconds = 300;
    int settleSeconds = 30;
    int tasks = 200;
    int sampleEvery = 20;
    int warmUpTasks = 20;
    int cadenceMs = 1000;
};

// The moments a start reached, from its spawn; -1 when not reached.
struct StartMoments {
    qint64 firstFrameMs = -1;
    qint64 dashboardMs = -1;
};

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString memoryLine(const TreeMemory& memory) {
    return QStringLiteral(
               "program %1 MB  web engine %2 MB (%3 processes)  total %4 MB (private %5 MB)  "
               "standalone %6")
        .arg(double(memory.programKb) / 1024, 6, 'f', 1)
        .arg(double(memory.othersKb) / 1024, 6, 'f', 1)
        .arg(memory.others)
        .arg(double(memory.totalKb()) / 1024, 6, 'f', 1)
        .arg(double(memory.privateKb) / 1024, 6, 'f', 1)
        .arg(standaloneText(memory));
}

} // namespace

class NodeBudget : public QObject {
    Q_OBJECT

public:
    NodeBudget(Options options, QString program)
        : _options(options) {
        _report.program = std::move(program);
        _report.idleSeconds = options.idleSeconds;
        _report.warmUpTasks = options.warmUpTasks;
    }

private:
    Options _options;
    BudgetReport _report;
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    std::unique_ptr<ClientLauncher> _user;
    bool _signedIn = false;

    CommandRun command(const QStringList& arguments) const {
        return runClientCommand(
            withoutDisplay(_user->environment(), _devnet.clientEnvironment(), Platform::Removed),
            arguments, commandLimitMs);
    }

    QJsonObject status() const {
        const CommandRun answer = command({QStringLiteral("--status")});
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

    ClientLauncher::Client startWindowed() { return _user->start({}, _devnet.clientEnvironment()); }

    // Polls the trace often, so the moments are exact to a few milliseconds.
    static StartMoments watchStart(const ClientLauncher::Client& client, const QElapsedTimer& since,
                                   int limitMs) {
        StartMoments moments;
        const QDeadlineTimer deadline(limitMs);
        while (moments.dashboardMs < 0 && !deadline.hasExpired() &&
               client.process->state() == QProcess::Running) {
            const QStringList lines = ClientLauncher::traceLines(client.tracePath);
            if (moments.firstFrameMs < 0 && lines.contains(u"first-frame")) {
                moments.firstFrameMs = since.elapsed();
            }
            if (lines.contains(u"dashboard")) {
                moments.dashboardMs = since.elapsed();
            }
            QThread::msleep(2);
        }
        return moments;
    }

    void quit(ClientLauncher::Client& client) const {
        const CommandRun answer = command({QStringLiteral("--quit")});
        QVERIFY2(answer.exitCode == 0, qPrintable(u"--quit: " + answer.err));
        QVERIFY2(client.process->waitForFinished(30000), "the client did not end after --quit");
    }

    // Ends the client as the scope ends: asked to quit first, so that its output is whole
    // when a failed phase shows it.
    [[nodiscard]] auto endWhenDone(ClientLauncher::Client& client) const {
        return qScopeGuard([this, &client] {
            if (client.process && client.process->state() == QProcess::Running) {
                command({QStringLiteral("--quit")});
                client.process->waitForFinished(30000);
            }
            ClientLauncher::stop(client);
        });
    }

    // A client started with the saved sign-in, on its dashboard.
    void startSignedIn(ClientLauncher::Client& client) {
        QElapsedTimer since;
        since.start();
        client = startWindowed();
        QVERIFY2(watchStart(client, since, startLimitMs).dashboardMs >= 0,
                 "the saved sign-in did not reach the dashboard");
    }

    // Judged results the network received, by job id, whether rewarded.
    QMap<QString, bool> judgedTasks() const {
        QMap<QString, bool> judged;
        for (const QJsonValue& result : gatewayState(_devnet)[u"results"].toArray()) {
            const QString job = result[u"jobID"].toString();
            if (!job.isEmpty()) {
                judged.insert(job, result[u"rewarded"].toBool());
            }
        }
        return judged;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Pages render late, as the real site's do.
        _devnet.setSetting(QStringLiteral("DEVNET_X_PAGE_DELAYS"), QStringLiteral("1"));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The node's first task only, until the task run.
        _devnet.stop();
        _devnet.setSetting(
            QStringLiteral("DEVNET_TASK_INTERVAL_MS"),
            QString::number(std::max(idleCadenceMs, (_options.idleSeconds + 600) * 1000)));
        const QString restart = _devnet.start();
        QVERIFY2(restart.isEmpty(), qPrintable(restart));
    }

    void signInOnce() {
        say(QStringLiteral("signing in through the window"));
        _user = std::make_unique<ClientLauncher>(_x.display());
        ClientLauncher::Client client = startWindowed();
        const auto stop = endWhenDone(client);
        const quint64 window = _windows.managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.signIn(window);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(waitFor([&] { return status().value(u"signedIn").toBool(); }, 60000),
                 "not signed in after the sign-in");
        quit(client);
        _signedIn = !QTest::currentTestFailed();
    }

    void restoreToDashboard() {
        QVERIFY2(_signedIn, "needs the sign-in");
        // One unmeasured start warms the disk cache.
        for (int start = 0; start <= _options.restores; ++start) {
            QElapsedTimer since;
            since.start();
            ClientLauncher::Client client = startWindowed();
            const auto stop = endWhenDone(client);
            const StartMoments moments = watchStart(client, since, startLimitMs);
            QVERIFY2(moments.firstFrameMs >= 0, "no first frame");
            QVERIFY2(moments.dashboardMs >= 0, "the restored session reached no dashboard");
            if (start > 0) {
                _report.firstFrameMs.append(moments.firstFrameMs);
                _report.dashboardAfterFrameMs.append(moments.dashboardMs - moments.firstFrameMs);
                say(QStringLiteral("restore %1: first frame %2 ms, dashboard %3 ms")
                        .arg(start)
                        .arg(moments.firstFrameMs)
                        .arg(moments.dashboardMs));
            }
            quit(client);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }

    void nodeOnIdle() {
        QVERIFY2(_signedIn, "needs the sign-in");
        ClientLauncher::Client client;
        const auto stop = endWhenDone(client);
        startSignedIn(client);
        if (QTest::currentTestFailed()) {
            return;
        }
        const CommandRun on = command({QStringLiteral("--node"), QStringLiteral("on")});
        QVERIFY2(on.exitCode == 0, qPrintable(u"--node on: " + on.err));

        const QStringList done{QStringLiteral("delivered"), QStringLiteral("rewarded"),
                               QStringLiteral("recorded")};
        QVERIFY2(waitFor(
                     [&] {
                         const QJsonObject lastTask = status().value(u"lastTask").toObject();
                         return done.contains(lastTask.value(u"outcome").toString());
                     },
                     firstTaskLimitMs),
                 "the node's first task did not come through");
        say(QStringLiteral("first task done; settling for %1 s").arg(_options.settleSeconds));
        QTest::qWait(_options.settleSeconds * 1000);

        // Nothing of this program asks the client anything in the window. A task's outcome
        // moves on after it finished (delivered, rewarded, recorded); its finish time stays.
        const auto lastFinish = [this] {
            return status().value(u"lastTask").toObject().value(u"finishedAt").toString();
        };
        const QString finishedBefore = lastFinish();
        const qint64 pid = client.process->processId();
        const qsizetype judgedBefore = judgedTasks().size();
        _report.idleMemory = treeMemory(pid);
        _report.idleMostKb = _report.idleMemory->totalKb();
        say(u"idle: " + memoryLine(*_report.idleMemory));
        const TreeCpu cpu(pid);
        const QDeadlineTimer window(qint64(_options.idleSeconds) * 1000);
        while (!window.hasExpired()) {
            QTest::qWait(int(std::min<qint64>(10000, window.remainingTime())));
            _report.idleMostKb = std::max(_report.idleMostKb, treeMemory(pid).totalKb());
        }
        _report.idleCpuPercent = cpu.percentOfOneCore();
        say(QStringLiteral("idle CPU over %1 s: %2 % of one core")
                .arg(_options.idleSeconds)
                .arg(*_report.idleCpuPercent, 0, 'f', 2));
        // A task still under way is not judged yet, but is the client's last task.
        const bool lastTaskChanged = lastFinish() != finishedBefore;
        _report.tasksInIdleWindow =
            std::max(int(judgedTasks().size() - judgedBefore), lastTaskChanged ? 1 : 0);
        quit(client);
    }

private:
    // A floor program started as the client is (own home, the same display), ended by
    // its id at the scope's end.
    struct FloorRun {
        std::unique_ptr<QTemporaryDir> root;
        std::unique_ptr<QProcess> process;
        QString trace;

        FloorRun() = default;
        FloorRun(FloorRun&&) = default;
        FloorRun& operator=(FloorRun&&) = delete;
        ~FloorRun() {
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(10000);
                }
            }
        }
        bool traced(const QString& line) const {
            return ClientLauncher::traceLines(trace).contains(line);
        }
    };

    FloorRun startFloor(const QString& program, const QStringList& arguments = {}) const {
        FloorRun run;
        run.root = std::make_unique<QTemporaryDir>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No session bus, as the client's (ClientLauncher).
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           u"unix:path=" + run.root->filePath(QStringLiteral("no-session-bus")));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (const char* name : {"home", "runtime", "config", "data", "cache"}) {
            QDir(run.root->path()).mkdir(QString::fromLatin1(name));
        }
        QFile::setPermissions(run.root->filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("HOME"), run.root->filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           run.root->filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           run.root->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           run.root->filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           run.root->filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("DISPLAY"), _x.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        run.trace = run.root->filePath(QStringLiteral("trace.txt"));
        environment.insert(QStringLiteral("NORVANE_HOST_TRACE"), run.trace);
        run.process = std::make_unique<QProcess>();
        run.process->setProcessEnvironment(environment);
        run.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.process->setStandardOutputFile(QProcess::nullDevice());
        run.process->start(program, arguments);
        return run;
    }

private Q_SLOTS:
    // The floors: the plain window's start to first frame over as many starts as the
    // client's, and each floor's memory at rest once ready.
    void floors() {
        for (int start = 0; start <= _options.restores; ++start) {
            QElapsedTimer since;
            since.start();
            const FloorRun run = startFloor(QStringLiteral(NORVANE_FLOOR_QUICK_WINDOW));
            // Polled as often as the client's trace (watchStart).
            const QDeadlineTimer deadline(startLimitMs);
            while (!run.traced(QStringLiteral("first-frame")) && !deadline.hasExpired() &&
                   run.process->state() != QProcess::NotRunning) {
                QThread::msleep(2);
            }
            QVERIFY2(run.traced(QStringLiteral("first-frame")),
                     "the Quick window floor showed no frame");
            if (start > 0) {
                _report.floorFirstFrameMs.append(since.elapsed());
            }
        }
        say(QStringLiteral("floor first frames: %1 starts").arg(_report.floorFirstFrameMs.size()));
        const QList<std::pair<QString, QString>> programs{
            {QStringLiteral("Quick window"), QStringLiteral(NORVANE_FLOOR_QUICK_WINDOW)},
            {QStringLiteral("Quick window + web engine"), QStringLiteral(NORVANE_FLOOR_WEB_ENGINE)},
        };
        for (const auto& [name, program] : programs) {
            const FloorRun run = startFloor(program);
            const QString ready = program.endsWith(u"floor_web_engine")
                                      ? QStringLiteral("page-loaded")
                                      : QStringLiteral("first-frame");
            QVERIFY2(waitFor([&] { return run.traced(ready); }, startLimitMs),
                     qPrintable(name + u": not ready"));
            QTest::qWait(_options.settleSeconds * 1000);
            const TreeMemory memory = treeMemory(run.process->processId());
            _report.floors.append({name, memory});
            say(u"floor " + name + u": " + memoryLine(memory));
        }
    }

    void tasksAtShortCadence() {
        QVERIFY2(_signedIn, "needs the sign-in");
        _report.tasksWanted = _options.tasks;
        _devnet.stop();
        _devnet.setSetting(QStringLiteral("DEVNET_TASK_INTERVAL_MS"),
                           QString::number(_options.cadenceMs));
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        ClientLauncher::Client client;
        const auto stop = endWhenDone(client);
        startSignedIn(client);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The node was left on and should come on again by itself; where it does not, it is
        // switched on as a user would, and the report says so.
        const bool resumed = waitFor(
            [&] {
                const QString node = status().value(u"node").toString();
                return node == u"on" || node == u"off";
            },
            resumeLimitMs);
        if (status().value(u"node").toString() != u"on") {
            _report.notes.append(
                QStringLiteral("the node left on did not come on again after a restart of the "
                               "windowed program (%1); switched on with --node on")
                    .arg(resumed ? QStringLiteral("it stayed off") : QStringLiteral("no answer")));
            const CommandRun on = command({QStringLiteral("--node"), QStringLiteral("on")});
            QVERIFY2(on.exitCode == 0, qPrintable(u"--node on: " + on.err));
        }
        const qint64 pid = client.process->processId();
        say(QStringLiteral("tasks every %1 ms; memory after every %2 tasks")
                .arg(_options.cadenceMs)
                .arg(_options.sampleEvery));

        // The network keeps its last 50 verdicts; a task takes seconds, so a quick poll
        // sees each one. Memory is read every second: a block of tasks gives its lowest
        // reading (between tasks, no page open) and its highest (a page open).
        const QMap<QString, bool> judgedBefore = judgedTasks();
        const QSet<QString> before(judgedBefore.keyBegin(), judgedBefore.keyEnd());
        QMap<QString, bool> seen;
        QDeadlineTimer stall(taskStallLimitMs);
        QElapsedTimer sinceReading;
        sinceReading.start();
        std::optional<BudgetReport::Sample> block;
        while (seen.size() < _options.tasks) {
            QVERIFY2(!stall.hasExpired(), "no task judged for a long time");
            QVERIFY2(client.process->state() == QProcess::Running, "the client ended");
            const qsizetype had = seen.size();
            const QMap<QString, bool> judged = judgedTasks();
            for (auto task = judged.cbegin(); task != judged.cend(); ++task) {
                if (!before.contains(task.key())) {
                    seen.insert(task.key(), task.value());
                }
            }
            if (seen.size() > had) {
                stall.setRemainingTime(taskStallLimitMs);
            }
            _report.tasksJudged = int(seen.size());
            _report.tasksRewarded = int(std::count(seen.cbegin(), seen.cend(), true));
            if (!block || sinceReading.elapsed() >= 1000) {
                sinceReading.restart();
                const TreeMemory memory = treeMemory(pid);
                if (!block || memory.totalKb() < block->low.totalKb()) {
                    const qint64 highKb = block ? block->highKb : 0;
                    block = BudgetReport::Sample{0, memory, highKb};
                }
                block->highKb = std::max(block->highKb, memory.totalKb());
            }
            const int nextSample = (int(had) / _options.sampleEvery + 1) * _options.sampleEvery;
            if (seen.size() >= nextSample) {
                block->tasks = int(seen.size());
                _report.taskSamples.append(*block);
                say(QStringLiteral("tasks %1  low: ").arg(seen.size(), 4) + memoryLine(block->low) +
                    QStringLiteral("  high: %1 MB").arg(double(block->highKb) / 1024, 6, 'f', 1));
                block.reset();
            }
            QTest::qWait(250);
        }
        quit(client);
    }

    void cleanupTestCase() { _report.print(); }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("NORVANE_SOURCE_DIR")) {
        qputenv("NORVANE_SOURCE_DIR", NORVANE_SOURCE_DIR_DEFAULT);
    }
    // The phases take far longer than a test function may by default.
    qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures the client's start, memory and CPU budgets on a local network."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("program"),
                                 QStringLiteral("The program to measure (default: this build's)."),
                                 QStringLiteral("[program]"));
    Options defaults;
    const auto number = [&parser](const char* name, const char* what, int value) {
        const QCommandLineOption option(QString::fromLatin1(name),
                                        QString::fromLatin1(what) +
                                            QStringLiteral(" Default: %1.").arg(value),
                                        QStringLiteral("n"), QString::number(value));
        parser.addOption(option);
        return option;
    };
    const auto restores =
        number("restores", "Measured starts with the saved sign-in.", defaults.restores);
    const auto idleSeconds =
        number("idle-seconds", "Length of the idle CPU window in seconds.", defaults.idleSeconds);
    const auto settleSeconds =
        number("settle-seconds", "Wait after the first task before the idle window.",
               defaults.settleSeconds);
    const auto tasks = number("tasks", "Tasks of the memory run.", defaults.tasks);
    const auto sampleEvery =
        number("sample-every", "Memory sample after every n tasks.", defaults.sampleEvery);
    const auto warmUp =
        number("warm-up-tasks", "Tasks before the drift's first sample.", defaults.warmUpTasks);
    const auto cadence =
        number("cadence-ms", "Task cadence of the memory run.", defaults.cadenceMs);
    parser.process(application);

    Options options;
    const auto read = [&parser](const QCommandLineOption& option, int least) {
        bool valid = false;
        const int value = parser.value(option).toInt(&valid);
        if (!valid || value < least) {
            std::fprintf(stderr, "node_budget: --%s takes a whole number of at least %d\n",
                         qPrintable(option.names().constFirst()), least);
            std::exit(2);
        }
        return value;
    };
    options.restores = read(restores, 1);
    options.idleSeconds = read(idleSeconds, 1);
    options.settleSeconds = read(settleSeconds, 0);
    options.tasks = read(tasks, 1);
    options.sampleEvery = read(sampleEvery, 1);
    options.warmUpTasks = read(warmUp, 0);
    options.cadenceMs = read(cadence, 100);
    if (!parser.positionalArguments().isEmpty()) {
        const QFileInfo program(parser.positionalArguments().constFirst());
        if (!program.isExecutable()) {
            std::fprintf(stderr, "node_budget: %s is not a program\n",
                         qPrintable(program.filePath()));
            return 2;
        }
        setClientProgram(program.absoluteFilePath());
    }

    NodeBudget budget(options, clientProgram());
    return QTest::qExec(&budget, QStringList{QCoreApplication::applicationFilePath()});
}

#include "node_budget.moc"
