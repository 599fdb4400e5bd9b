#include "anvil_node.h"

#include "evm_wait.h"

#include <evm/json_rpc_client.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

AnvilNode::~AnvilNode() {
    stop();
}

QUrl AnvilNode::url() const {
    return QUrl(u"http://127.0.0.1:"_s + QString::number(m_port));
}

QString AnvilNode::start(quint64 chainId) {
    // devnet/node_modules/.bin/anvil is a Node.js wrapper around the platform's binary; the
    // binary itself is started when it is there, so that stopping it needs no relay.
    const QString modules = qEnvironmentVariable("NORVANE_SOURCE_DIR") + u"/devnet/node_modules"_s;
    QString anvil = modules + u"/@foundry-rs/anvil-linux-amd64/bin/anvil"_s;
    if (!QFileInfo(anvil).isExecutable()) {
        anvil = modules + u"/.bin/anvil"_s;
    }
    if (!QFileInfo(anvil).isExecutable()) {
        return u"anvil not found at "_s + anvil + u" (run npm ci in devnet/)"_s;
    }
    m_port = freeLoopbackPort();
#ifdef Q_OS_LINUX
    // If the test dies, anvil (or the wrapper, which passes it on) gets SIGTERM.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(anvil, {u"--host"_s, u"127.0.0.1"_s, u"--port"_s, QString::number(m_port),
                            u"--chain-id"_s, QString::number(chainId)});
    if (!m_process.waitForStarted(10'000)) {
        return u"anvil did not start: "_s + m_process.errorString();
    }
    evm::JsonRpcClient probe(url());
    probe.setTransferTimeout(2s);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 60'000) {
        if (m_process.state() != QProcess::Running) {
            return u"anvil exited with code "_s + QString::number(m_process.exitCode());
        }
        try {
            if (waitForTask(probe.chainId()) == chainId) {
                return {};
            }
            return u"anvil answers with another chain id"_s;
        } catch (const evm::Error&) {
            QTest::qWait(200);
        }
    }
    return u"anvil did not answer within 60 s"_s;
}

bool AnvilNode::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(15'000)) {
            m_process.kill();
            m_process.waitForFinished(5'000);
        }
    }
    if (m_port == 0) {
        return true;
    }
    // Nothing may listen on the port any more (the wrapper passed the signal on to anvil).
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 10'000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(500)) {
            return true;
        }
        socket.abort();
        QTest::qWait(200);
    }
    return false;
}
