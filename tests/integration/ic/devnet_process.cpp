#include "devnet_process.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

DevnetProcess::~DevnetProcess() {
    stop();
}

bool DevnetProcess::start(bool subnetDelegation) {
    const QString root = qEnvironmentVariable("NORVANE_SOURCE_DIR");
    const quint16 replicaPort = freePort();
    const quint16 faultsPort = freePort();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEVNET_STATE_DIR"), m_stateDir.path());
    environment.insert(QStringLiteral("DEVNET_PIECES"), QStringLiteral("replica,faults"));
    environment.insert(QStringLiteral("DEVNET_REPLICA_PORT"), QString::number(replicaPort));
    environment.insert(QStringLiteral("DEVNET_FAULTS_PORT"), QString::number(faultsPort));
    environment.insert(QStringLiteral("DEVNET_NODE_HTTP_PORT"), QString::number(freePort()));
    environment.insert(QStringLiteral("DEVNET_SUBNET_DELEGATION"),
                       subnetDelegation ? QStringLiteral("1") : QStringLiteral("0"));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(root + QStringLiteral("/devnet"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("node"),
                    {QStringLiteral("bin/devnet.js"), QStringLiteral("start")});
    QByteArray output;
    const QDeadlineTimer deadline(60000);
    while (!output.contains("devnet ready") && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(1000) && m_process.state() == QProcess::NotRunning) {
            break;
        }
        output += m_process.readAll();
    }
    if (!output.contains("devnet ready")) {
        qWarning().noquote() << "devnet did not start:" << output;
        return false;
    }
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("icRootKey=")) {
            m_rootKey = QByteArray::fromHex(line.mid(10).trimmed());
        }
    }
    m_replicaUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(replicaPort));
    m_faultsUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(faultsPort));
    return !m_rootKey.isEmpty();
}

void DevnetProcess::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool DevnetProcess::replicaFault(const QJsonObject& command) {
    return post(QStringLiteral("/faults/replica"),
                QJsonDocument(command).toJson(QJsonDocument::Compact));
}

bool DevnetProcess::clearFaults() {
    return post(QStringLiteral("/faults"), {}, "DELETE");
}

bool DevnetProcess::post(const QString& path, const QByteArray& body, const QByteArray& method) {
    QNetworkAccessManager network;
    QUrl url = m_faultsUrl;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (!ok) {
        qWarning().noquote() << "fault switch:" << reply->errorString() << reply->readAll();
    }
    reply->deleteLater();
    return ok;
}
