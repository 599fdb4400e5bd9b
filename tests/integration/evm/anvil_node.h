#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

// An anvil node of our own on a free loopback port, stopped when this object goes away (and,
// on Linux, when the test process dies).
class AnvilNode {
public:
    AnvilNode() = default;
    AnvilNode(const AnvilNode&) = delete;
    AnvilNode& operator=(const AnvilNode&) = delete;
    ~AnvilNode();

    // Starts anvil with the given chain id and waits until it answers; empty on success,
    // otherwise the reason.
    QString start(quint64 chainId);
    // Stops anvil and waits for it; true when the port no longer accepts connections.
    bool stop();

    QUrl url() const;
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
