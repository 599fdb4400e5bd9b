// Each check of the doctor against a local network of its own: every one passes on the
// healthy network and fails with the fault it is there to find.
#include "feature/doctor/doctor_checks.h"
#include "feature/doctor/doctor_run.h"

#include "cookie_fixture.h"
#include "devnet_env.h"
#include "devnet_process.h"
#include "doctor_test_env.h"

#include "evm/private_key.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace norvane;
using namespace std::chrono_literals;

namespace {

// Each value has a row in eachFaultIsFoundByItsCheck_data() and a case in the switch of the test
// itself. A new fault needs both; with no default in the switch, a compiler can warn about a
// forgotten case.
enum class Fault {
    skewedClockWarns,
    skewedClockFails,
    replicaErrors,
    foreignRootKey,
    gatewayRefuses,
    gatewayUnreachable,
    nodeHttpUnreachable,
    xRefusesTheApp,
    signedOutOfX,
    expiredXSession,
    wrongChainId,
    emptyFundingAccount,
    chainDown,
    logInsertRefused,
    logDatabaseDown,
    missingDataFolder,
    fullDataFolder,
    keyStoreUnreachable,
    keyFileUnreadable,
    keyFileDamaged,
};

// Port 0 lets the system pick a free port. The probe closes when the function returns, so nothing
// listens on that number and a connection to it is refused. The number is not reserved, so it is
// meant to be used at once.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Puts one check through the same runChecks() as the full report and takes its line. constFirst()
// needs a list that is not empty, so this relies on getting a line for the check.
CheckLine runAlone(const DoctorCheck& check) {
    auto task = runChecks({check});
    const QList<CheckLine> lines = QCoro::waitFor(task);
    return lines.constFirst();
}

} // namespace

// Lets Qt Test keep a Fault in a data column and hand it back through QFETCH. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(CheckVerdict)

class DoctorDevnetTest : public QObject {
    Q_OBJECT

private:
    test::DevnetProcess _devnet{
        {u"replica"_qs, u"x"_qs, u"gateway"_qs, u"evm"_qs, u"postgres"_qs, u"faults"_qs}};
    // Both environments are made in initTestCase(), since they need the started network. _env is
    // built on *_devnetEnv and declared after it, so it is destroyed first.
    std::unique_ptr<test::DevnetEnv> _devnetEnv;
    std::unique_ptr<test::OverriddenEnv> _env;
    QTemporaryDir _home;

    // Each call returns a fresh setup, so a row may change its copy without undoing anything. The
    // environment is different: setup.env points at the one _env that all rows share, and
    // overrides made there have to be reset.
    DoctorSetup healthySetup() {
        DoctorSetup setup;
        setup.env = _env.get();
        setup.dataFolder = _home.filePath(u"data"_qs);
        setup.webProfileFolder = _home.filePath(u"data/webview2_userdata"_qs);
        setup.storeFile = setup.dataFolder + u"/secure_storage.bin";
        setup.storeKeyFile = setup.dataFolder + u"/secure_storage.key";
        setup.keyBackend = MasterKeyProvider::Backend::file;
        setup.clock = [] {
            return QDateTime::currentMSecsSinceEpoch();
        };
        // Limits this small are met by practically any disk. The fullDataFolder row raises both to
        // the largest qint64, which no disk can meet.
        setup.disk = {1024, 1};
        setup.networkTimeout = 8s;
        return setup;
    }

    // Reads from _env, so it can be called only once initTestCase() has made it.
    QString xHost() const { return QUrl(_env->twitterApiBaseUrl()).host(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_home.isValid());
        // Has to come before start(), which launches the network with its settings. The address is
        // read back through url() below instead of being remembered here.
        _devnet.setSetting(u"DEVNET_POSTGRES_PORT"_qs, QString::number(closedPort()));
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _devnetEnv = std::make_unique<test::DevnetEnv>(_devnet);
        _env = std::make_unique<test::OverriddenEnv>(*_devnetEnv);
        const QUrl postgres(_devnet.url(u"postgres"_qs, u"postgres"_qs));
        const auto secrets = _devnet.clientSecrets();
        // These four overrides last for the whole run. The resets at the end of each fault row
        // leave them out on purpose, because every later row needs them to reach the database.
        _env->postgresHostValue = postgres.host();
        _env->postgresPortValue = postgres.port();
        _env->postgresUserValue = secrets.value(u"NORVANE_POSTGRES_USER"_qs);
        _env->postgresPasswordValue = secrets.value(u"NORVANE_POSTGRES_PASSWORD"_qs);
        QVERIFY(QDir().mkpath(_home.filePath(u"data/webview2_userdata"_qs)));
        // The healthy profile is signed in for 30 more days. The rows about the X session use a
        // profile folder of their own and leave this one alone.
        QVERIFY(test::writeCookieDatabase(_home.filePath(u"data/webview2_userdata/Cookies"_qs),
                                          xHost(), u"auth_token"_qs,
                                          QDateTime::currentDateTimeUtc().addDays(30)));
    }

    void everyCheckPassesOnAHealthyNetwork() {
        // Declared ahead of the fault rows, so it runs while no fault has been set yet.
        auto task = runChecks(allChecks(healthySetup()));
        const QList<CheckLine> lines = QCoro::waitFor(task);
        const QStringList report = reportLines(lines);
        QCOMPARE(lines.size(), 10);
        for (const CheckLine& line : lines) {
            // Stricter than anyFailed(): a warning also breaks this test. The message carries the
            // whole report, so the other checks can be seen as well.
            QVERIFY2(line.result.verdict == CheckVerdict::pass, qPrintable(report.join(u'\n')));
        }
        QVERIFY(!anyFailed(lines));
    }

    // Qt Test calls this first because of its _data suffix, then runs the test once for each row.
    // The column names and types have to agree with the QFETCH lines there.
    void eachFaultIsFoundByItsCheck_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("check");
        QTest::addColumn<CheckVerdict>("verdict");
        QTest::addColumn<QString>("detail");
        const auto row = [](const char* name, Fault fault, const char* check, CheckVerdict verdict,
                            const char* detail) {
            // The values go in by position, so they must follow the order of the addColumn()
            // calls: fault, check, verdict, detail.
            QTest::newRow(name) << fault << QString::fromUtf8(check) << verdict
                                << QString::fromUtf8(detail);
        };
        using V = CheckVerdict;
        // The clock is moved by 90'000 ms, reported as 90.0 s, and that only warns. The next row
        // moves it back by 600'000 ms, ten minutes, and must fail.
        row("clock 90 s ahead", Fault::skewedClockWarns, "clock", V::warn, "90.0 s ahead");
        row("clock 10 min behind", Fault::skewedClockFails, "clock", V::fail, "clock");
        row("replica answers 500", Fault::replicaErrors, "IC API", V::fail, "");
        row("certificate under another root key", Fault::foreignRootKey, "IC API", V::fail, "");
        row("gateway refuses the upgrade", Fault::gatewayRefuses, "gateway", V::fail, "");
        row("gateway unreachable", Fault::gatewayUnreachable, "gateway", V::fail, "");
        row("node canister HTTP unreachable", Fault::nodeHttpUnreachable, "node canister HTTP",
            V::fail, "did not answer");
        row("X refuses the application", Fault::xRefusesTheApp, "X API", V::fail, "401");
        row("profile signed out of X", Fault::signedOutOfX, "X session", V::fail, "not signed in");
        row("X session expired", Fault::expiredXSession, "X session", V::fail, "expired");
        // The 1 in the expected text is the chain id that the wrongChainId case sets; change them
        // together.
        row("wrong chain id", Fault::wrongChainId, "chain", V::fail, "not the configured 1");
        row("funding account empty", Fault::emptyFundingAccount, "chain", V::fail, "holds nothing");
        row("chain unreachable", Fault::chainDown, "chain", V::fail, "");
        row("log insert refused", Fault::logInsertRefused, "log database", V::fail,
            "refused by the devnet fault switch");
        row("log database down", Fault::logDatabaseDown, "log database", V::fail,
            "cannot be reached");
        row("data folder missing", Fault::missingDataFolder, "disk space", V::fail,
            "does not exist");
        row("data folder full", Fault::fullDataFolder, "disk space", V::fail, "needs at least");
        row("key store unreachable", Fault::keyStoreUnreachable, "key store", V::fail,
            "does not answer");
        row("key file cannot be read", Fault::keyFileUnreadable, "key store", V::fail,
            "cannot be read");
        row("key file empty beside the store", Fault::keyFileDamaged, "key store", V::fail,
            "is damaged (it holds 0 bytes");
    }

    void eachFaultIsFoundByItsCheck() {
        QFETCH(Fault, fault);
        QFETCH(QString, check);
        QFETCH(CheckVerdict, verdict);
        QFETCH(QString, detail);

        DoctorSetup setup = healthySetup();
        QTemporaryDir profile;
        QByteArray savedBus;
        // Starts as a function that does nothing, because undo() is called for every row and
        // calling an empty std::function throws.
        std::function<void()> undo = [] {
        };
        switch (fault) {
        case Fault::skewedClockWarns:
            setup.clock = [] {
                return QDateTime::currentMSecsSinceEpoch() + 90'000;
            };
            break;
        case Fault::skewedClockFails:
            setup.clock = [] {
                return QDateTime::currentMSecsSinceEpoch() - 600'000;
            };
            break;
        case Fault::replicaErrors:
            _devnet.fault(u"replica"_qs,
                          {{u"mode"_qs, u"status"_qs}, {u"status"_qs, 500}, {u"count"_qs, 5}});
            // The fault is set for five answers. Clearing it keeps any that the check did not use
            // from reaching the next row.
            undo = [this] {
                _devnet.fault(u"replica"_qs, {{u"mode"_qs, u"clear"_qs}});
            };
            break;
        case Fault::foreignRootKey:
            // The local replica signs with a root key of its own, so its certificates do not
            // verify under the mainnet key.
            _env->icRootKeyValue = QString::fromLatin1(icMainnetRootKey);
            break;
        case Fault::gatewayRefuses:
            // Set for a single refusal, and so without an undo.
            _devnet.fault(
                u"gateway"_qs,
                {{u"action"_qs, u"refuse_upgrade"_qs}, {u"status"_qs, 503}, {u"count"_qs, 1}});
            break;
        case Fault::gatewayUnreachable:
            _env->gatewayUrlValue = u"ws://127.0.0.1:%1/ic-gateway"_qs.arg(closedPort());
            break;
        case Fault::nodeHttpUnreachable:
            _env->nodeCanisterUrlValue = u"http://127.0.0.1:%1"_qs.arg(closedPort());
            break;
        case Fault::xRefusesTheApp:
            _env->twitterConsumerKeyValue = u"nobodysapplicationkey0000"_qs;
            break;
        case Fault::signedOutOfX:
            setup.webProfileFolder = profile.path();
            break;
        case Fault::expiredXSession:
            setup.webProfileFolder = profile.path();
            // Same host and cookie name as in the healthy profile; only the date, one day in the
            // past, differs. That keeps this row apart from the signed-out one, where the folder
            // holds no cookies at all.
            QVERIFY(test::writeCookieDatabase(profile.filePath(u"Cookies"_qs), xHost(),
                                              u"auth_token"_qs,
                                              QDateTime::currentDateTimeUtc().addDays(-1)));
            break;
        case Fault::wrongChainId:
            _env->chainIdValue = 1;
            break;
        case Fault::emptyFundingAccount:
            // Gives 64 hex digits, the length of a 32-byte private key, so the row tests the
            // balance and not the form of the key.
            _env->fundingPkValue =
                QString::fromLatin1(QByteArray(32, '\x11').toHex()); // an account never funded
            break;
        case Fault::chainDown:
            _devnet.fault(u"evm"_qs, {{u"action"_qs, u"down"_qs}, {u"count"_qs, 2}});
            undo = [this] {
                _devnet.fault(u"evm"_qs, {{u"action"_qs, u"clear"_qs}});
            };
            break;
        case Fault::logInsertRefused:
            // A count of 1 arms the switch for one insert; the undo sets it to 0 in case that
            // insert never came.
            _devnet.fault(u"postgres"_qs, {{u"action"_qs, u"fail_insert"_qs}, {u"count"_qs, 1}});
            undo = [this] {
                _devnet.fault(u"postgres"_qs,
                              {{u"action"_qs, u"fail_insert"_qs}, {u"count"_qs, 0}});
            };
            break;
        case Fault::logDatabaseDown:
            // The undo starts the database again, as the network is shared with the rows that
            // follow.
            _devnet.fault(u"postgres"_qs, {{u"action"_qs, u"stop"_qs}});
            undo = [this] {
                _devnet.fault(u"postgres"_qs, {{u"action"_qs, u"start"_qs}});
            };
            break;
        case Fault::missingDataFolder:
            setup.dataFolder = _home.filePath(u"no-such-folder/data"_qs);
            break;
        case Fault::fullDataFolder:
            setup.disk = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
            break;
        case Fault::keyFileUnreadable:
            // A folder where the key file should be: it exists, and opening it fails.
            QVERIFY(QDir().mkpath(setup.storeKeyFile));
            // The setup is captured by value, so the lambda has its own copy of the path. The
            // folder must go, because the damaged-key row, which comes next, opens a plain file at
            // the same path.
            undo = [setup] {
                QDir(setup.storeKeyFile).removeRecursively();
            };
            break;
        // The braces bound the two QFile objects: without them the jump to the next case would
        // cross their initialisation and not compile. Leaving them also closes both files, so the
        // bytes are on disk before the check looks.
        case Fault::keyFileDamaged: {
            QFile store(setup.storeFile);
            // The escape \x01 ends at the "s", which is no hex digit. A letter from a to f there
            // would be read as part of the escape.
            QVERIFY(store.open(QIODevice::WriteOnly) && store.write("NVS2\x01sealed") > 0);
            QFile key(setup.storeKeyFile);
            // Opening for writing creates the file, and nothing is written, which gives the 0
            // bytes named in the expected detail.
            QVERIFY(key.open(QIODevice::WriteOnly));
            undo = [setup] {
                QFile::remove(setup.storeFile);
                QFile::remove(setup.storeKeyFile);
            };
            break;
        }
        case Fault::keyStoreUnreachable:
            // A session bus that is not there: the OS key store cannot answer.
            setup.keyBackend = MasterKeyProvider::Backend::keychain;
            setup.networkTimeout = 2s;
            // Read before the lambda is made, since the lambda copies the value at that moment.
            // The variable belongs to the whole test process, so later rows would see the changed
            // address without the undo.
            savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
            qputenv("DBUS_SESSION_BUS_ADDRESS",
                    "unix:path=" + _home.filePath(u"no-bus"_qs).toUtf8());
            undo = [savedBus] {
                qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
            };
            break;
        }

        DoctorCheck chosen;
        // The list is made after the switch, so the checks are built from the changed setup. Names
        // are compared exactly; if none fits, chosen.run stays empty and the next line fails with
        // the name that was looked for.
        for (const DoctorCheck& candidate : allChecks(setup)) {
            if (candidate.name == check) {
                chosen = candidate;
            }
        }
        QVERIFY2(chosen.run, qPrintable(check));
        const CheckLine line = runAlone(chosen);
        // Everything is put back before the result is judged. QVERIFY2 and QCOMPARE leave the
        // function when they fail, so cleaning up after them would let one failed row spoil the
        // next. An override newly used in the switch needs its reset here.
        undo();
        _env->gatewayUrlValue.reset();
        _env->nodeCanisterUrlValue.reset();
        _env->icRootKeyValue.reset();
        _env->fundingPkValue.reset();
        _env->twitterConsumerKeyValue.reset();
        _env->chainIdValue.reset();
        const QString shown = reportLines({line}).constFirst();
        QCOMPARE(line.name, check);
        QVERIFY2(line.result.verdict == verdict, qPrintable(shown));
        QVERIFY2(line.result.detail.contains(detail), qPrintable(shown));
        // A failure always says what to do, in one sentence.
        if (verdict == CheckVerdict::fail) {
            QVERIFY2(line.result.nextStep.endsWith(u'.'), qPrintable(shown));
        }
    }
};

QTEST_GUILESS_MAIN(DoctorDevnetTest)
#include "doctor_devnet_test.moc"
