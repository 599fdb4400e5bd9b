#pragma once

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace norvane::test {

// A devnet of the test's own: the named pieces only, every port chosen free by the
// system, state in a temporary folder. Stopped (and its folder removed) on destruction.
class DevnetProcess {
public:
    explicit DevnetProcess(QStringList pieces);
    ~DevnetProcess();
    DevnetProcess(const DevnetProcess&) = delete;
    DevnetProcess& operator=(const DevnetProcess&) = delete;

    // Writes a file into the state folder before start (relative path, made a devnet
    // state folder first), to begin with known state.
    void seedStateFile(const QString& relativePath, const QByteArray& content);

    // A DEVNET_* setting for the next start (task cadence, first client id, ...).
    void setSetting(const QString& name, const QString& value);

    // Starts it and waits for "devnet ready". Empty on success, else what failed.
    QString start();
    void stop();

    // Where a piece listens, by its label ("X API and pages", "node canister HTTP", ...).
    QString url(const QString& piece, const QString& label) const;
    // The client's secret settings the devnet wrote (NORVANE_* → value).
    QMap<QString, QString> clientSecrets() const;
    // The speed-test list of the deployment (its path and query) on this devnet's server.
    QString speedTestServersUrl() const;
    // The settings that point a program built for the local network at this devnet: the
    // address of every piece it runs (NORVANE_GATEWAY_URL, ...) and the client's secrets.
    // Addresses of pieces it does not run are left out.
    QProcessEnvironment clientEnvironment() const;
    QString stateDir() const { return _state.path(); }

    // POST /faults/<name> on the fault switch with a JSON command; the answer's body.
    QByteArray fault(const QString& name, const QJsonObject& command) const;
    // Runs a node script with the devnet's packages; its standard output, trimmed.
    static QString runNode(const QString& script, const QStringList& arguments,
                           QString* error = nullptr);

private:
    QStringList _pieces;
    QTemporaryDir _state;
    QProcess _process;
    QJsonObject _listen;
    QMap<QString, QString> _settings;
};

// The repository's root (NORVANE_SOURCE_DIR, set by the test registration).
QString sourceDir();

} // namespace norvane::test
