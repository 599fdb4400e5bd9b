/*
 * Builds and drives a private PostgreSQL server through its command-line programs: initdb creates
 * the cluster, pg_ctl starts and stops it, psql runs the SQL. setUp() comes first, because it
 * creates the data folder and picks the port that start() and query() use; later stop() and
 * start() restart the same cluster on the same port. setUp(), start(), stop() and setTls() return
 * failure text, while query() returns output and reports errors through its argument. Data, log,
 * certificate and socket share the temporary folder.
 */
#include "pg_test_cluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <unistd.h>

namespace norvane::test {

namespace {

// Binding port 0 makes the system choose a free port. The probe closes on return, so the port is
// free again but not reserved.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

} // namespace

// The X's are replaced with random characters, so clusters running side by side get separate
// folders.
PgTestCluster::PgTestCluster()
    : _folder(QDir::tempPath() + u"/norvane-pg-XXXXXX") {}

// The server has to stop before _folder is destroyed and removes its files.
PgTestCluster::~PgTestCluster() {
    if (_running) {
        stop();
    }
}

QString PgTestCluster::binary(const QString& name) const {
    return u"/usr/lib/postgresql/15/bin/" + name;
}

// Waits up to 60 seconds for the program. Under root it goes through runuser, because initdb and
// the server refuse to run as root. Empty on exit code 0, else the program's name and output.
QString PgTestCluster::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    if (runningAsRoot()) {
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--"), program} +
                          arguments);
    } else {
        process.start(program, arguments);
    }
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return program + u" failed: " + QString::fromUtf8(process.readAllStandardError()) +
               QString::fromUtf8(process.readAllStandardOutput());
    }
    return {};
}

QString PgTestCluster::setUp() {
    if (!_folder.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    const QString root = _folder.path();
    QFile passwordFile(root + u"/password");
    if (!passwordFile.open(QIODevice::WriteOnly)) {
        return QStringLiteral("cannot write the password file");
    }
    passwordFile.write(password.toUtf8());
    passwordFile.close();
    // The folder belongs to root and is open to its owner only; initdb runs as postgres and could
    // neither read the password nor create the data folder.
    if (runningAsRoot()) {
        QProcess::execute(QStringLiteral("chown"),
                          {QStringLiteral("-R"), QStringLiteral("postgres"), root});
    }
    // Socket connections are trusted, so query() needs no password, while TCP connections must
    // prove the password with SCRAM. Skipping the sync to disk saves time on a cluster that is
    // thrown away.
    QString failure =
        run(binary(QStringLiteral("initdb")),
            {QStringLiteral("-D"), root + u"/data", QStringLiteral("-U"), user,
             QStringLiteral("--pwfile"), root + u"/password", QStringLiteral("--auth-local=trust"),
             QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
             QStringLiteral("UTF8"), QStringLiteral("--no-sync")});
    if (!failure.isEmpty()) {
        return failure;
    }
    // Another process may bind the probed port before the server does: then try another.
    QFile serverLog(root + u"/server.log");
    // At most five ports are tried. A failure for another reason ends the loop at once, since a
    // new port would not cure it.
    for (int attempt = 1;; ++attempt) {
        _port = freePort();
        failure = start();
        // The bind error is written to the server's log; a log that cannot be opened counts as no
        // port conflict.
        const bool portTaken = serverLog.open(QIODevice::ReadOnly) &&
                               serverLog.readAll().contains("Address already in use");
        serverLog.close();
        if (failure.isEmpty() || !portTaken || attempt == 5) {
            break;
        }
        // The next attempt must not find this attempt's message, or a different failure would look
        // like a taken port.
        serverLog.remove();
    }
    if (!failure.isEmpty()) {
        return failure;
    }
    QString error;
    query(u"CREATE DATABASE " + database, &error);
    if (!error.isEmpty()) {
        return error;
    }
    // A successful statement empties the error, so the final return reflects this one.
    query(QStringLiteral("CREATE TABLE logs (id serial PRIMARY KEY, created_at timestamptz "
                         "DEFAULT now(), principal_id text NULL, log_level text NOT NULL, "
                         "message text NOT NULL, stacktrace text NULL)"),
          &error);
    return error;
}

QString PgTestCluster::start() {
    const QString root = _folder.path();
    // The -w option waits until the server is ready. The text after -o is one argument that is
    // split again at spaces, so the folder's path must not contain any. The socket is placed in
    // the folder, where query() looks for it. Turning fsync off trades durability for speed.
    const QString failure = run(binary(QStringLiteral("pg_ctl")),
                                {QStringLiteral("-D"), root + u"/data", QStringLiteral("-l"),
                                 root + u"/server.log", QStringLiteral("-w"), QStringLiteral("-o"),
                                 u"-p " + QString::number(_port) +
                                     u" -c listen_addresses=127.0.0.1 -c unix_socket_directories=" +
                                     root + u" -c fsync=off",
                                 QStringLiteral("start")});
    _running = failure.isEmpty();
    return failure;
}

QString PgTestCluster::stop() {
    const QString failure =
        run(binary(QStringLiteral("pg_ctl")),
            {QStringLiteral("-D"), _folder.path() + u"/data", QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    // Cleared even after a failure, so the destructor does not try a second time.
    _running = false;
    return failure;
}

QString PgTestCluster::makeCertificate() {
    const QString root = _folder.path();
    // An existing certificate is reused, so switching TLS off and on keeps the same one.
    if (QFile::exists(root + u"/server.crt")) {
        return {};
    }
    QProcess openssl;
    // The -nodes option leaves the key unencrypted, so the server can load it without a
    // passphrase. The name in the certificate is the address the server listens on.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-keyout"), root + u"/server.key", QStringLiteral("-out"),
                   root + u"/server.crt"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        return u"openssl req failed: " + QString::fromUtf8(openssl.readAllStandardError());
    }
    // The server refuses a key that others may read.
    QFile::setPermissions(root + u"/server.key", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // openssl ran as root here, and with owner-only access the server, running as postgres, could
    // not read the key.
    if (runningAsRoot()) {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"),
                                                    root + u"/server.key", root + u"/server.crt"});
    }
    return {};
}

QString PgTestCluster::setTls(bool on) {
    if (on) {
        const QString failure = makeCertificate();
        if (!failure.isEmpty()) {
            return failure;
        }
    }
    const QString root = _folder.path();
    // ALTER SYSTEM only writes the settings; the reload, which must come last, makes the server
    // read them. The statements are sent one by one because ALTER SYSTEM cannot run inside a
    // transaction block.
    const QStringList statements{u"ALTER SYSTEM SET ssl_cert_file = '" + root + u"/server.crt'",
                                 u"ALTER SYSTEM SET ssl_key_file = '" + root + u"/server.key'",
                                 on ? QStringLiteral("ALTER SYSTEM SET ssl = on")
                                    : QStringLiteral("ALTER SYSTEM SET ssl = off"),
                                 QStringLiteral("SELECT pg_reload_conf()")};
    for (const QString& statement : statements) {
        QString error;
        query(statement, &error);
        if (!error.isEmpty()) {
            return error;
        }
    }
    return {};
}

QString PgTestCluster::query(const QString& sql, QString* error) const {
    QProcess process;
    // The cluster's own database does not exist yet while it is being created, so that statement
    // connects to the built-in postgres database. The match is on the exact upper-case prefix.
    const QString database_ =
        sql.startsWith(u"CREATE DATABASE") ? QStringLiteral("postgres") : database;
    // A host that starts with a slash is taken as a socket folder, so this connects through the
    // trusted socket and needs no password.
    const QStringList arguments{QStringLiteral("-h"),
                                _folder.path(),
                                QStringLiteral("-p"),
                                QString::number(_port),
                                QStringLiteral("-U"),
                                user,
                                QStringLiteral("-d"),
                                database_,
                                QStringLiteral("-At"),
                                QStringLiteral("-v"),
                                QStringLiteral("ON_ERROR_STOP=1"),
                                QStringLiteral("-c"),
                                sql};
    process.start(binary(QStringLiteral("psql")), arguments);
    process.waitForFinished(30000);
    if (error) {
        *error =
            process.exitCode() == 0 ? QString() : QString::fromUtf8(process.readAllStandardError());
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace norvane::test
