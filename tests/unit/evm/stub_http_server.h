#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <deque>

class QTcpSocket;

// A minimal HTTP/1.1 server on loopback that answers each request with the next canned
// response and records the request bodies.
class StubHttpServer : public QObject {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool stall = false; // never answer
    };

    StubHttpServer();

    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;
    void enqueue(Response response) { m_responses.push_back(std::move(response)); }
    void enqueueJson(const QByteArray& body) { enqueue({200, body, false}); }
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    void onReadyRead(QTcpSocket* socket);

    QTcpServer m_server;
    std::deque<Response> m_responses;
    QList<QByteArray> m_requests;
};
