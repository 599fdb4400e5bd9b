// Every granted reward is recorded and minted exactly once by the real program, across a
// kill -9 with the record's answer still on its way, a kill -9 with the mint's answer on its
// way, and a chain that is down for longer than the client's retry interval. The chain
// forwarder of the local network holds a transaction's answer (the transaction itself reaches
// the chain). Rewards of follow lists and plain pages (1.5 and 1 point on the local network)
// are recorded and minted as those of posts and profiles. After each case the test counts, on
// chain, the records of each result hash and the mints to the user, and reads both transaction
// hashes from each task's ledger row.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <evm/hex.h>
#include <evm/json_rpc_client.h>
#include <evm/keccak.h>
#include <evm/private_key.h>

#include "core/async/task.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;
constexpr int taskLimitMs = 240000;
// The client's first retry of an owed reward: short, so an outage of some seconds is many
// retry intervals long.
const QString retryMs = u"500"_s;

struct OwedRow {
    QString taskKey;
    QString resultHash;
    double earning = 0;
    int attempts = 0;
    QString recordTx;
    QString mintTx;
    bool settled = false;
    QString kind;
    QString taskRecordTx;
    QString taskMintTx;
};

QString topic(const char* signature) {
    return evm::toHex(evm::keccak256(QByteArray(signature)));
}

QString addressTopic(const QString& address) {
    return u"0x"_s + QString(24, u'0') + address.mid(2).toLower();
}

} // namespace

class HostOwedRewardsTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    std::unique_ptr<ClientLauncher> _user;
    std::unique_ptr<evm::JsonRpcClient> _chain;
    QTemporaryDir _outputs;
    QString _principal;
    int _starts = 0;

    struct Headless {
        std::unique_ptr<QProcess> process;
        QString outputPath;
        QString output() const {
            QFile file(outputPath);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
    };

    QProcessEnvironment commandEnvironment() const {
        QProcessEnvironment extra = _devnet.clientEnvironment();
        extra.insert(u"NORVANE_OWED_RETRY_MS"_s, retryMs);
        return withoutDisplay(_user->environment(), extra, Platform::Removed);
    }

    Headless startHeadless() {
        Headless client;
        client.outputPath = _outputs.filePath(u"headless-%1.txt"_s.arg(++_starts));
        client.process = std::make_unique<QProcess>();
        client.process->setProcessEnvironment(commandEnvironment());
        client.process->setProcessChannelMode(QProcess::MergedChannels);
        client.process->setStandardOutputFile(client.outputPath);
        endWithTheTest(*client.process);
        client.process->start(QStringLiteral(NORVANE_CLIENT_PROGRAM),
                              {u"--headless"_s, u"--verbose"_s});
        client.process->waitForStarted(30000);
        return client;
    }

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
        return runClientCommand(commandEnvironment(), arguments, commandLimitMs);
    }

    QJsonObject status() const {
        const CommandRun answer = run({u"--status"_s});
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

    QJsonObject chainFault(const QJsonObject& command) const {
        return QJsonDocument::fromJson(_devnet.fault(u"evm"_s, command)).object();
    }

    int heldAnswers() const { return chainFault({{u"action"_s, u"list"_s}})[u"held"_s].toInt(); }

    QString ledgerPath() const {
        return _user->environment().value(u"XDG_DATA_HOME"_s) +
               u"/norvanenetwork/norvanenetwork/activity.sqlite"_s;
    }

    // The owed rewards with their task rows, oldest first, read beside the running client.
    QList<OwedRow> owedRows() const {
        QList<OwedRow> rows;
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"probe"_s);
            database.setDatabaseName(ledgerPath());
            database.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
            if (database.open()) {
                QSqlQuery query(database);
                if (query.exec(u"SELECT o.task_key, o.result_hash, o.earning, o.attempts,"
                               " o.record_tx, o.mint_tx, o.settled_at IS NOT NULL, t.kind,"
                               " t.record_tx, t.mint_tx FROM owed_mints o LEFT JOIN tasks t"
                               " ON t.task_key = o.task_key ORDER BY o.id"_s)) {
                    while (query.next()) {
                        rows.append({query.value(0).toString(), query.value(1).toString(),
                                     query.value(2).toDouble(), query.value(3).toInt(),
                                     query.value(4).toString(), query.value(5).toString(),
                                     query.value(6).toBool(), query.value(7).toString(),
                                     query.value(8).toString(), query.value(9).toString()});
                    }
                }
            }
        }
        QSqlDatabase::removeDatabase(u"probe"_s);
        return rows;
    }

    QJsonArray logs(const QString& address, const QJsonArray& topics) const {
        const QJsonObject filter{
            {u"fromBlock"_s, u"0x0"_s}, {u"address"_s, address}, {u"topics"_s, topics}};
        return QCoro::waitFor(_chain->request(u"eth_getLogs"_s, QJsonArray{filter})).toArray();
    }

    QString owner() const {
        return evm::PrivateKey::fromHex(QString::fromLatin1(_principal.toUtf8().toHex().left(64)))
            .address()
            .toHex();
    }

    // Every owed reward settled and minted once (the mints to the user are exactly the rows'
    // mint transactions, all different), each result hash recorded once per reward that
    // carries it (the network's pages repeat, so one text can earn twice), both hashes in
    // each task's row.
    void verifyEachRewardMintedOnce(const QString& label) {
        const QList<OwedRow> rows = owedRows();
        QVERIFY(!rows.isEmpty());
        const QJsonArray mints =
            logs(pointAddress(), {topic("Transfer(address,address,uint256)"),
                                  addressTopic(u"0x0000000000000000000000000000000000000000"_s),
                                  addressTopic(owner())});
        QSet<QString> mintTxs;
        for (const QJsonValue& mint : mints) {
            mintTxs.insert(mint[u"transactionHash"_s].toString());
        }
        QCOMPARE(mints.size(), rows.size());
        QHash<QString, int> rewardsOfHash;
        QSet<QString> rowMints;
        for (const OwedRow& row : rows) {
            rewardsOfHash[row.resultHash] += 1;
            rowMints.insert(row.mintTx);
        }
        QCOMPARE(rowMints, mintTxs);
        for (const OwedRow& row : rows) {
            QVERIFY2(row.settled, qPrintable(row.resultHash));
            const int records = int(
                logs(registryAddress(), {topic("StringHashStored(uint256,bytes32,address,string)"),
                                         QJsonValue(), row.resultHash})
                    .size());
            const int minted = mintTxs.contains(row.mintTx) ? 1 : 0;
            qInfo("%s: %s (%s, %.1f points): %d record(s) for %d reward(s) of this text, "
                  "%d mint(s) of this reward, record %s, mint %s",
                  qPrintable(label), qPrintable(row.resultHash), qPrintable(row.kind), row.earning,
                  records, rewardsOfHash.value(row.resultHash), minted,
                  qPrintable(row.taskRecordTx), qPrintable(row.taskMintTx));
            QCOMPARE(records, rewardsOfHash.value(row.resultHash));
            QCOMPARE(minted, 1);
            QCOMPARE(row.taskRecordTx, row.recordTx);
            QCOMPARE(row.taskMintTx, row.mintTx);
            QVERIFY(!row.taskRecordTx.isEmpty());
        }
    }

    QString pointAddress() const { return _contracts.value(u"point"_s); }
    QString registryAddress() const { return _contracts.value(u"registry"_s); }
    QMap<QString, QString> _contracts;

    // Waits until the rewards granted so far are all settled, with the client running.
    bool waitUntilSettled(const Headless& client, int granted) const {
        return waitFor(
            [&] {
                if (client.process->state() != QProcess::Running) {
                    return true;
                }
                const QList<OwedRow> rows = owedRows();
                return rows.size() >= granted &&
                       std::all_of(rows.cbegin(), rows.cend(),
                                   [](const OwedRow& row) { return row.settled; }) &&
                       status().value(u"owedMints"_s).toInt(-1) == 0;
            },
            taskLimitMs);
    }

    int grantedRewards() const {
        int granted = 0;
        for (const QJsonValue& result : gatewayState(_devnet)[u"results"_s].toArray()) {
            granted += result[u"rewarded"_s].toBool() ? 1 : 0;
        }
        return granted;
    }

    // Starts the client, dispatches a task of `kind` (none: the network's first task after
    // the node comes on), waits for the held answer, kills the client with -9, releases the
    // chain, starts the client again and waits for every reward to be settled.
    void killWhileHeld(const QString& contract, const QString& kind, const QString& label) {
        chainFault({{u"action"_s, u"hold"_s}, {u"to"_s, contract}});
        {
            Headless client = startHeadless();
            const auto stop = endWhenDone(client);
            QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn"_s).toBool(), startLimitMs);
            const CommandRun on = run({u"--node"_s, u"on"_s});
            QVERIFY2(on.exitCode == 0, qPrintable(on.err));
            if (!kind.isEmpty()) {
                gatewayCommand(_devnet, {{u"action"_s, u"dispatch"_s},
                                         {u"principal"_s, _principal},
                                         {u"type"_s, kind}});
            }
            QVERIFY2(waitFor([&] { return heldAnswers() == 1; }, taskLimitMs),
                     "no transaction was held");
            // The owed reward is in the ledger and counted before the kill.
            QCOMPARE(status().value(u"owedMints"_s).toInt(), 1);
            client.process->kill();
            QVERIFY(client.process->waitForFinished(30000));
            QCOMPARE(client.process->exitStatus(), QProcess::CrashExit);
        }
        chainFault({{u"action"_s, u"clear"_s}});
        const qsizetype rowsAtKill = owedRows().size();
        QCOMPARE(owedRows().constLast().settled, false);

        // The node was left on, so it comes on again by itself and gets the network's first
        // task: its reward is the only new one.
        Headless client = startHeadless();
        const auto stop = endWhenDone(client);
        QVERIFY2(waitFor(
                     [&] {
                         return client.process->state() != QProcess::Running ||
                                owedRows().size() > rowsAtKill;
                     },
                     taskLimitMs),
                 "the resumed node was not rewarded");
        QVERIFY2(waitUntilSettled(client, int(rowsAtKill) + 1),
                 "the owed rewards were not settled");
        QVERIFY(client.process->state() == QProcess::Running);
        QVERIFY(client.output().contains(u"Settling the owed reward for "_s));
        QCOMPARE(owedRows().size(), grantedRewards());
        verifyEachRewardMintedOnce(label);
        QCOMPARE(run({u"--quit"_s}).exitCode, 0);
        QVERIFY(client.process->waitForFinished(30000));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_outputs.isValid());
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _chain = std::make_unique<evm::JsonRpcClient>(
            QUrl(_devnet.url(u"evm"_s, u"EVM chain (anvil)"_s)));
        // The deployment the client is built with names the contracts.
        QFile deployment(norvane::test::sourceDir() + u"/deploy/devnet.env"_s);
        QVERIFY(deployment.open(QIODevice::ReadOnly));
        for (const QByteArray& line : deployment.readAll().split('\n')) {
            if (line.startsWith("norvanePoint=")) {
                _contracts.insert(u"point"_s, QString::fromLatin1(line.mid(13)).trimmed());
            } else if (line.startsWith("norvaneDataIntegrityRegistry=")) {
                _contracts.insert(u"registry"_s, QString::fromLatin1(line.mid(29)).trimmed());
            }
        }
        QVERIFY2(!pointAddress().isEmpty() && !registryAddress().isEmpty(),
                 "the deployment names no contracts");

        _user = std::make_unique<ClientLauncher>(_x.display());
        ClientLauncher::Client windowed = _user->start({}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(windowed);
        const quint64 window = _windows.managedWindow(windowed, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.signIn(window);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn"_s).toBool(), stepLimitMs);
        _principal = status().value(u"principal"_s).toString();
        QVERIFY(!_principal.isEmpty());
        QCOMPARE(status().value(u"owedMints"_s), QJsonValue(0));
        QCOMPARE(run({u"--quit"_s}).exitCode, 0);
        QVERIFY(windowed.process->waitForFinished(30000));
    }

    void killedWithTheRecordInFlight() {
        killWhileHeld(registryAddress(), QString(), u"record in flight"_s);
    }

    void killedWithTheMintInFlight() {
        killWhileHeld(pointAddress(), QString(), u"mint in flight"_s);
    }

    void aChainOutageWithFollowListAndPlainPageRewards() {
        // Down before the client starts and its node comes on again by itself (it was left
        // on), so that the network's first task is rewarded while the chain is away.
        const int before = int(owedRows().size());
        chainFault({{u"action"_s, u"down"_s}, {u"count"_s, QJsonValue()}});
        QElapsedTimer outage;
        outage.start();
        Headless client = startHeadless();
        const auto stop = endWhenDone(client);
        QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn"_s).toBool(), startLimitMs);
        // The network's first task after the node comes on, then its next ones (the kinds
        // cycle), each once the one before is rewarded, until a follow list and a plain page
        // are among them: two tasks are never in flight at once.
        const auto kindsSince = [&] {
            QStringList kinds;
            for (const OwedRow& row : owedRows().mid(before)) {
                kinds.append(row.kind);
            }
            return kinds;
        };
        for (int task = 0; task < 5 && !(kindsSince().contains(u"TWITTER_FOLLOW_LIST"_s) &&
                                         kindsSince().contains(u"TWITTER_PAGE"_s));
             ++task) {
            const int owed = int(owedRows().size());
            if (task > 0) {
                gatewayCommand(_devnet,
                               {{u"action"_s, u"dispatch"_s}, {u"principal"_s, _principal}});
            }
            QVERIFY2(waitFor([&] { return owedRows().size() > owed; }, taskLimitMs),
                     "a task was not rewarded");
        }
        // Owed, and tried again with backoff while the chain is away.
        QVERIFY2(waitFor(
                     [&] {
                         const QList<OwedRow> rows = owedRows();
                         return std::all_of(rows.cbegin() + before, rows.cend(),
                                            [](const OwedRow& row) { return row.attempts >= 4; });
                     },
                     taskLimitMs),
                 "the owed rewards were not retried");
        const QList<OwedRow> owed = owedRows().mid(before);
        for (const OwedRow& row : owed) {
            QVERIFY(!row.settled);
            if (row.kind == u"TWITTER_FOLLOW_LIST"_s) {
                QCOMPARE(row.earning, 1.5);
            } else if (row.kind == u"TWITTER_PAGE"_s) {
                QCOMPARE(row.earning, 1.0);
            }
        }
        QVERIFY(kindsSince().contains(u"TWITTER_FOLLOW_LIST"_s));
        QVERIFY(kindsSince().contains(u"TWITTER_PAGE"_s));
        QCOMPARE(status().value(u"owedMints"_s).toInt(), int(owed.size()));
        chainFault({{u"action"_s, u"clear"_s}});
        qInfo("the chain was down for %lld ms (first retry after %s ms)",
              qlonglong(outage.elapsed()), qPrintable(retryMs));
        QVERIFY2(waitUntilSettled(client, int(before + owed.size())),
                 "the owed rewards were not settled");
        QCOMPARE(owedRows().size(), grantedRewards());
        verifyEachRewardMintedOnce(u"chain outage"_s);
        QCOMPARE(run({u"--quit"_s}).exitCode, 0);
        QVERIFY(client.process->waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(HostOwedRewardsTest)
#include "host_owed_rewards_test.moc"
