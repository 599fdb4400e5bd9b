#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

// The devnet's replica emulator and fault switch, started on free ports in a state
// folder of its own for one test program, and stopped with it.
class DevnetProcess {
public:
    ~DevnetProcess();

    // Starts `node devnet/bin/devnet.js start` and waits for "devnet ready".
    bool start(bool subnetDelegation);
    void stop();

    QUrl replicaUrl() const { return m_replicaUrl; }
    QByteArray rootKey() const { return m_rootKey; }

    // POST /faults/replica with the command; true when the switch accepted it.
    bool replicaFault(const QJsonObject& command);
    bool clearFaults();

private:
    bool post(const QString& path, const QByteArray& body, const QByteArray& method = "POST");

    QProcess m_process;
    QTemporaryDir m_stateDir;
    QUrl m_replicaUrl;
    QUrl m_faultsUrl;
    QByteArray m_rootKey;
};
