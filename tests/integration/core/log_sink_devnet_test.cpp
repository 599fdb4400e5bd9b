// The remote log sink against the local network's log database: an INSERT that the
// network refuses costs a retry, never an entry or the order.
#include "core/storage/postgres_service.h"

#include "devnet_process.h"

#include "core/async/task.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QUrl>

using namespace norvane;
using namespace std::chrono_literals;

// Makes the network refuse one insert and compares the service's queue with the table after each
// flush. Setup collects two logins: the client's, which the service writes with, and the
// administrator's, which a separate psql process reads with. Because psql has its own session, it
// sees committed rows only, so a batch left in an open transaction would not count as stored. The
// network must be started before either login can be read.
class LogSinkDevnetTest : public QObject {
    Q_OBJECT

private:
    test::DevnetProcess _devnet{{QStringLiteral("postgres"), QStringLiteral("faults")}};
    PgConnection::Settings _settings;
    // The client's role may only insert: rows are read back as the network's administrator.
    QString _adminUser;
    QString _adminPassword;

    // Gives one line per row, as "principal-a first", in id order, which is the order of
    // insertion. An empty table gives an empty string. In SQL a null principal would make the
    // whole joined line null, so the test's service always supplies one.
    QString storedMessages() const {
        QProcess psql;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // psql takes the password from this variable and so does not stop to prompt for it.
        environment.insert(QStringLiteral("PGPASSWORD"), _adminPassword);
        psql.setProcessEnvironment(environment);
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-h"), _settings.host, QStringLiteral("-p"),
                    QString::number(_settings.port), QStringLiteral("-U"), _adminUser,
                    QStringLiteral("-d"), _settings.database, QStringLiteral("-At"),
                    QStringLiteral("-c"),
                    QStringLiteral("SELECT principal_id || ' ' || message FROM logs ORDER BY id")});
        psql.waitForFinished(10000);
        return QString::fromUtf8(psql.readAllStandardOutput()).trimmed();
    }

    static QStringList messages(const QList<PostgresService::Entry>& entries) {
        QStringList list;
        for (const auto& entry : entries) {
            list.append(entry.message);
        }
        return list;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The URL's path carries the database name behind a slash, so mid(1) turns "/name" into
        // "name".
        const QUrl address(_devnet.url(QStringLiteral("postgres"), QStringLiteral("postgres")));
        const auto secrets = _devnet.clientSecrets();
        _settings = {address.host(), address.port(), address.path().mid(1),
                     secrets.value(QStringLiteral("NORVANE_POSTGRES_USER")),
                     secrets.value(QStringLiteral("NORVANE_POSTGRES_PASSWORD"))};
        QFile credentials(_devnet.stateDir() + u"/postgres-credentials.json");
        QVERIFY(credentials.open(QIODevice::ReadOnly));
        const QJsonObject admin = QJsonDocument::fromJson(credentials.readAll()).object();
        _adminUser = admin.value(QStringLiteral("adminUser")).toString();
        _adminPassword = admin.value(QStringLiteral("adminPassword")).toString();
        // QUrl::port() is -1 when the address holds no port, hence the comparison with zero.
        QVERIFY2(address.port() > 0 && !_settings.password.isEmpty(),
                 qPrintable(address.toString()));
    }

    void refusedInsertIsRolledBackAndRetriedInOrder() {
        PostgresService::Options options;
        options.connection = _settings;
        options.flushInterval = 3600s; // flushed by the test
        options.handleInterrupt = false;
        PostgresService service(options, []() -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("principal-a");
        });
        // Armed before any entry is queued, with a count of 1: the first flush uses the failure up
        // and the second goes through.
        const QByteArray answer = _devnet.fault(
            QStringLiteral("postgres"), {{QStringLiteral("action"), QStringLiteral("fail_insert")},
                                         {QStringLiteral("count"), 1}});
        QVERIFY2(answer.contains("\"failingInserts\":1"), answer.constData());

        const QStringList sent{QStringLiteral("first"), QStringLiteral("second"),
                               QStringLiteral("third")};
        for (const QString& message : sent) {
            service.addLog(message, std::nullopt);
        }
        QCoro::waitFor(service.flushLogs());
        // The refused batch is back in the queue, whole and in order, and none of its rows stayed
        // in the table.
        QCOMPARE(messages(service.queued()), sent);
        QCOMPARE(storedMessages(), QString());

        // Queued behind the three returned entries, so it must also be the last row written.
        service.addLog(QStringLiteral("fourth"), std::nullopt);
        QCoro::waitFor(service.flushLogs());
        QVERIFY(service.queued().isEmpty());
        QCOMPARE(storedMessages(), QStringLiteral("principal-a first\nprincipal-a second\n"
                                                  "principal-a third\nprincipal-a fourth"));
    }
};

QTEST_GUILESS_MAIN(LogSinkDevnetTest)
#include "log_sink_devnet_test.moc"
