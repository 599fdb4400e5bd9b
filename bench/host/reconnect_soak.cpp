// A long run of the real program through the local network's faults, drawn from a seeded
// schedule: gateway cuts, refused upgrades (503), replica 500 answers to the registration,
// the chain down, the log database down, X signed out (and signed in again through the
// window). Then a stretch without faults. At the end the node must be on and earning with
// exactly its two gateway connections, no task of the activity ledger may be left in
// progress, every granted reward must be minted once, and the memory of the program's
// process tree must be flat (within 10 %).
//
//   reconnect_soak [program] [--fault-minutes 30] [--quiet-minutes 5] [--seed 1] [--without-x]
//
// It prints every fault, the time the node took to recover from it (from the end of the
// fault to the node on and not paused), the figures per kind (median, worst) and the
// checks; the exit status is 1 when a check fails.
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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using norvane::bench::treeMemory;
using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int commandLimitMs = 150000;
// Longer than the longest wait between attempts (5 minutes) and an attempt.
constexpr int recoveryLimitMs = 420000;
// The X login window's "Sign in to X" of the dashboard's banner, in the 1280 × 720 window.
constexpr QPoint xSignInButton{1170, 116};

struct Options {
    int faultMinutes = 30;
    int quietMinutes = 5;
    quint32 seed = 1;
    // Leaves X's sign-out out of the schedule.
    bool withoutX = false;
};

enum class Kind { cut, refusedUpgrade, replica500, chainDown, databaseDown, xSignedOut };

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::cut:
        return u"gateway cut"_qs;
    case Kind::refusedUpgrade:
        return u"refused upgrades (503)"_qs;
    case Kind::replica500:
        return u"replica 500s"_qs;
    case Kind::chainDown:
        return u"chain down"_qs;
    case Kind::databaseDown:
        return u"database down"_qs;
    case Kind::xSignedOut:
        return u"X signed out"_qs;
    }
    return {};
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

double median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? double(values[n / 2]) : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

class ReconnectSoak : public QObject {
    Q_OBJECT

public:
    explicit ReconnectSoak(Options options)
        : _options(options)
        , _random(options.seed) {}

    bool passed() const { return _passed; }

private:
    Options _options;
    QRandomGenerator _random;
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    std::unique_ptr<ClientLauncher> _user;
    ClientLauncher::Client _client;
    quint64 _window = 0;
    QMap<Kind, QList<qint64>> _recoveries;
    QMap<Kind, int> _unrecovered;
    bool _passed = true;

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

    // On, and working or waiting for work (not paused, not reconnecting).
    bool working() const {
        const QJsonObject now = status();
        return now.value(u"node").toString() == u"on" &&
               !now.value(u"statusLine").toString().startsWith(u"Paused");
    }

    void fault(const QString& piece, const QJsonObject& command) const {
        _devnet.fault(piece, command);
    }

    // Every piece's faults back to normal.
    void clearFaults() const {
        QNetworkAccessManager manager;
        const QNetworkRequest request(
            QUrl(_devnet.url(u"faults"_qs, u"fault switch"_qs) + u"/faults"_qs));
        QNetworkReply* reply = manager.deleteResource(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
    }

    int rewardedResults() const {
        int rewarded = 0;
        for (const QJsonValue& result : gatewayState(_devnet)[u"results"].toArray()) {
            rewarded += result[u"rewarded"].toBool() ? 1 : 0;
        }
        return rewarded;
    }

    void check(bool ok, const QString& what) {
        say((ok ? u"PASS  "_qs : u"FAIL  "_qs) + what);
        _passed = _passed && ok;
    }

    // Holds `kind` for `holdMs`, then lifts it; the time from its end to a working node.
    void inject(Kind kind, int holdMs) {
        // A cut is over as it happens: its recovery counts from the cut.
        if (kind == Kind::cut) {
            holdMs = 0;
        }
        say(QStringLiteral("fault: %1 for %2 s").arg(kindName(kind)).arg(holdMs / 1000));
        switch (kind) {
        case Kind::cut:
            fault(u"gateway"_qs, {{u"action"_qs, u"cut"_qs}});
            break;
        case Kind::refusedUpgrade:
            fault(u"gateway"_qs, {{u"action"_qs, u"refuse_upgrade"_qs},
                                  {u"status"_qs, 503},
                                  {u"count"_qs, QJsonValue::Null}});
            fault(u"gateway"_qs, {{u"action"_qs, u"cut"_qs}});
            break;
        case Kind::replica500:
            fault(u"replica"_qs, {{u"mode"_qs, u"status"_qs},
                                  {u"status"_qs, 500},
                                  {u"method"_qs, u"ws_register"_qs},
                                  {u"count"_qs, QJsonValue::Null}});
            fault(u"gateway"_qs, {{u"action"_qs, u"close"_qs}, {u"canister"_qs, u"node"_qs}});
            break;
        case Kind::chainDown:
            fault(u"evm"_qs, {{u"action"_qs, u"down"_qs}, {u"count"_qs, QJsonValue::Null}});
            break;
        case Kind::databaseDown:
            fault(u"postgres"_qs, {{u"action"_qs, u"stop"_qs}});
            break;
        case Kind::xSignedOut:
            fault(u"x"_qs, {{u"mode"_qs, u"session"_qs}, {u"state"_qs, u"signed_out"_qs}});
            break;
        }
        QTest::qWait(holdMs);
        if (kind == Kind::databaseDown) {
            fault(u"postgres"_qs, {{u"action"_qs, u"start"_qs}});
        }
        clearFaults();
        QElapsedTimer since;
        since.start();
        if (kind == Kind::xSignedOut) {
            signInToXAgain();
        }
        if (waitFor([this] { return working(); }, recoveryLimitMs)) {
            _recoveries[kind].append(since.elapsed());
            say(QStringLiteral("  recovered in %1 ms").arg(since.elapsed()));
        } else {
            ++_unrecovered[kind];
            say(QStringLiteral("  NOT recovered within %1 s: %2")
                    .arg(recoveryLimitMs / 1000)
                    .arg(
                        QString::fromUtf8(QJsonDocument(status()).toJson(QJsonDocument::Compact))));
        }
    }

    // Once a task met X's sign-in wall the dashboard asks for a sign-in: the user gives it.
    void signInToXAgain() {
        // A task must meet the wall first for the client to know.
        fault(u"gateway"_qs, {{u"action"_qs, u"dispatch"_qs}});
        QTest::qWait(15000);
        if (!status().value(u"statusLine").toString().startsWith(u"Paused")) {
            return;
        }
        _windows.click(_window, xSignInButton);
        if (waitFor([this] { return _windows.otherWindow(_window) != 0; }, 30000)) {
            _windows.authoriseOnX(_window);
        }
        if (QTest::currentTestFailed()) {
            say(u"  the sign-in to X through the window failed"_qs);
        }
    }

    Kind drawKind() { return static_cast<Kind>(_random.bounded(_options.withoutX ? 5 : 6)); }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        _devnet.setSetting(u"DEVNET_OPEN_ACCOUNTS"_qs, u"1"_qs);
        _devnet.setSetting(u"DEVNET_TASK_INTERVAL_MS"_qs, u"20000"_qs);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void soak() {
        _user = std::make_unique<ClientLauncher>(_x.display());
        _client = _user->start({}, _devnet.clientEnvironment());
        const auto stop = qScopeGuard([this] {
            if (_client.process && _client.process->state() == QProcess::Running) {
                command({QStringLiteral("--quit")});
                _client.process->waitForFinished(30000);
            }
            ClientLauncher::stop(_client);
        });
        _window = _windows.managedWindow(_client, startLimitMs);
        QVERIFY2(_window != 0, "the main window was not shown");
        _windows.signIn(_window);
        QVERIFY(!QTest::currentTestFailed());
        const CommandRun on = command({QStringLiteral("--node"), QStringLiteral("on")});
        QVERIFY2(on.exitCode == 0, qPrintable(u"--node on: " + on.out + on.err));
        QVERIFY2(waitFor([this] { return rewardedResults() > 0; }, 180000),
                 "no task earned before the faults");
        const qint64 pid = _client.process->processId();
        const norvane::bench::TreeMemory startMemory = treeMemory(pid);
        say(QStringLiteral("memory at the start: program %1 MB, tree %2 MB")
                .arg(double(startMemory.programKb) / 1024, 0, 'f', 1)
                .arg(double(startMemory.totalKb()) / 1024, 0, 'f', 1));

        const QDeadlineTimer faulting(qint64(_options.faultMinutes) * 60000);
        int injected = 0;
        while (!faulting.hasExpired()) {
            inject(drawKind(), 5000 + int(_random.bounded(55000)));
            ++injected;
            QTest::qWait(10000 + int(_random.bounded(30000)));
        }

        say(QStringLiteral("%1 faults; %2 min without faults")
                .arg(injected)
                .arg(_options.quietMinutes));
        const int rewardedBefore = rewardedResults();
        QTest::qWait(_options.quietMinutes * 60000);
        const norvane::bench::TreeMemory endMemory = treeMemory(pid);
        say(QStringLiteral("memory at the end: program %1 MB, tree %2 MB")
                .arg(double(endMemory.programKb) / 1024, 0, 'f', 1)
                .arg(double(endMemory.totalKb()) / 1024, 0, 'f', 1));

        for (auto kind = _recoveries.cbegin(); kind != _recoveries.cend(); ++kind) {
            say(QStringLiteral("%1: %2 faults, recovery median %3 ms, worst %4 ms")
                    .arg(kindName(kind.key()))
                    .arg(kind.value().size() + _unrecovered.value(kind.key()))
                    .arg(median(kind.value()), 0, 'f', 0)
                    .arg(*std::max_element(kind.value().cbegin(), kind.value().cend())));
        }
        for (auto kind = _unrecovered.cbegin(); kind != _unrecovered.cend(); ++kind) {
            say(QStringLiteral("%1: %2 not recovered").arg(kindName(kind.key())).arg(kind.value()));
        }

        check(_unrecovered.isEmpty(), u"every fault recovered from"_qs);
        check(status().value(u"node").toString() == u"on", u"the node is on"_qs);
        check(rewardedResults() > rewardedBefore, u"the node earned in the quiet minutes"_qs);
        check(registeredConnections(_devnet) == 2, u"exactly two gateway connections"_qs);
        const double growth = double(endMemory.totalKb()) / double(startMemory.totalKb());
        check(growth <= 1.10,
              QStringLiteral("memory flat: end / start = %1").arg(growth, 0, 'f', 3));

        // The ledger is read once the client has ended and written everything; the node
        // goes off first, so no task is cut short by the end.
        command({QStringLiteral("--node"), QStringLiteral("off")});
        waitFor([this] { return !status().value(u"scraping").toBool(); }, 120000);
        command({QStringLiteral("--quit")});
        _client.process->waitForFinished(30000);
        checkLedger(_user->environment().value(u"XDG_DATA_HOME"_qs) +
                    u"/norvanenetwork/norvanenetwork/activity.sqlite"_qs);
    }

    void checkLedger(const QString& file) {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"soak"_qs);
        database.setDatabaseName(file);
        database.setConnectOptions(u"QSQLITE_OPEN_READONLY"_qs);
        if (!database.open()) {
            check(false, u"the activity ledger opens: "_qs + file);
            return;
        }
        QSqlQuery query(database);
        const auto count = [&query](const QString& sql) {
            return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
        };
        // "received" is what the activity page shows as in progress.
        const int inProgress = count(u"SELECT COUNT(*) FROM tasks WHERE outcome = 'received'"_qs);
        QStringList outcomes;
        if (query.exec(u"SELECT outcome, COUNT(*) FROM tasks GROUP BY outcome"_qs)) {
            while (query.next()) {
                outcomes.append(query.value(0).toString() + u' ' + query.value(1).toString());
            }
        }
        say(u"ledger outcomes: "_qs + outcomes.join(u", "));
        const int rewarded = count(u"SELECT COUNT(*) FROM tasks WHERE reward IS NOT NULL"_qs);
        const int minted = count(u"SELECT COUNT(*) FROM tasks WHERE mint_tx != ''"_qs);
        const int distinctMints =
            count(u"SELECT COUNT(DISTINCT mint_tx) FROM tasks WHERE mint_tx != ''"_qs);
        say(QStringLiteral("ledger: %1 rewarded, %2 minted (%3 distinct), %4 in progress")
                .arg(rewarded)
                .arg(minted)
                .arg(distinctMints)
                .arg(inProgress));
        check(inProgress == 0, u"no ledger row left in progress"_qs);
        check(rewarded >= 0 && minted == rewarded && distinctMints == minted,
              u"every granted reward minted once"_qs);
        database.close();
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("NORVANE_SOURCE_DIR")) {
        qputenv("NORVANE_SOURCE_DIR", NORVANE_SOURCE_DIR_DEFAULT);
    }
    // The soak takes far longer than a test function may by default.
    qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Runs the client through a seeded schedule of faults on a local network."_qs);
    parser.addHelpOption();
    parser.addPositionalArgument(u"program"_qs, u"The program to run (default: this build's)."_qs,
                                 u"[program]"_qs);
    const QCommandLineOption faultMinutes(u"fault-minutes"_qs,
                                          u"Minutes of faults. Default: 30."_qs, u"n"_qs, u"30"_qs);
    const QCommandLineOption quietMinutes(u"quiet-minutes"_qs,
                                          u"Minutes without faults after them. Default: 5."_qs,
                                          u"n"_qs, u"5"_qs);
    const QCommandLineOption seed(u"seed"_qs, u"The schedule's seed. Default: 1."_qs, u"n"_qs,
                                  u"1"_qs);
    const QCommandLineOption withoutX(u"without-x"_qs,
                                      u"Leaves X's sign-out out of the faults."_qs);
    parser.addOptions({faultMinutes, quietMinutes, seed, withoutX});
    parser.process(application);
    Options options;
    bool valid = true;
    const auto read = [&parser, &valid](const QCommandLineOption& option, int least) {
        bool number = false;
        const int value = parser.value(option).toInt(&number);
        valid = valid && number && value >= least;
        return value;
    };
    options.faultMinutes = read(faultMinutes, 1);
    options.quietMinutes = read(quietMinutes, 1);
    options.seed = quint32(read(seed, 0));
    options.withoutX = parser.isSet(withoutX);
    if (!valid) {
        std::fprintf(stderr, "reconnect_soak: the minutes and the seed are whole numbers\n");
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        const QFileInfo program(parser.positionalArguments().constFirst());
        if (!program.isExecutable()) {
            std::fprintf(stderr, "reconnect_soak: %s is not a program\n",
                         qPrintable(program.filePath()));
            return 2;
        }
        setClientProgram(program.absoluteFilePath());
    }
    ReconnectSoak soak(options);
    const int failures = QTest::qExec(&soak, QStringList{QCoreApplication::applicationFilePath()});
    return failures == 0 && soak.passed() ? 0 : 1;
}

#include "reconnect_soak.moc"
