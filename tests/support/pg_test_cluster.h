#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace norvane::test {

// A PostgreSQL server of the tests' own: a fresh cluster in a temporary folder, on a
// free loopback port, with the `logs` table. Runs the server as the `postgres` system
// user when the tests run as root (the server refuses root).
class PgTestCluster {
public:
    static inline const QString user = QStringLiteral("norvane_test");
    static inline const QString password = QStringLiteral("t3st-Passw0rd!x");
    static inline const QString database = QStringLiteral("norvane_logs");

    PgTestCluster();
    ~PgTestCluster();

    // Creates the cluster, starts it and creates the database and table. Empty on
    // success, else what failed.
    QString setUp();
    QString start();
    QString stop();
    int port() const { return _port; }
    // Switches TLS on (with a self-signed certificate made on first use) or off; new
    // connections see the change. Empty on success, else what failed.
    QString setTls(bool on);
    // Runs SQL through psql and returns its unaligned output (fields split by '|').
    QString query(const QString& sql, QString* error = nullptr) const;

private:
    QString run(const QString& program, const QStringList& arguments) const;
    QString binary(const QString& name) const;
    QString makeCertificate();

    QTemporaryDir _folder;
    int _port = 0;
    bool _running = false;
};

} // namespace norvane::test
