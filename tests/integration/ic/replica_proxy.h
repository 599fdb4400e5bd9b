#pragma once

#include <QNetworkAccessManager>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

// An HTTP/1.1 proxy in front of a replica that answers 404 to the synchronous v3 call,
// as a replica without that endpoint does, and forwards everything else.
class ReplicaProxy : public QObject {
    Q_OBJECT

public:
    explicit ReplicaProxy(QUrl upstream);

    QUrl url() const;
    const QStringList& forwardedPaths() const { return m_forwarded; }

private:
    void serve(QTcpSocket* socket);
    void forward(QTcpSocket* socket, const QByteArray& method, const QString& path,
                 const QByteArray& body);

    QUrl m_upstream;
    QTcpServer m_server;
    QNetworkAccessManager m_network;
    QStringList m_forwarded;
};
