#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

namespace norvane::test {

// A loopback server that answers each request with scripted bytes, to show the client
// what a faulty server sends: each step's bytes, then the connection closed or kept.
class ScriptedTcpServer : public QObject {
    Q_OBJECT
public:
    struct Step {
        QByteArray bytes;
        bool close = true;
    };

    explicit ScriptedTcpServer(QList<Step> steps);

    QString url(const QString& path = {}) const;
    int connections() const { return _connections; }
    // Each request's head (request line and header lines).
    const QList<QByteArray>& requests() const { return _requests; }

private:
    void accept();

    QTcpServer _server;
    QList<Step> _steps;
    QList<QByteArray> _requests;
    int _connections = 0;
};

} // namespace norvane::test
