// A connection against a gateway of the test's own (a local WebSocket server): the
// incoming path through the channel, the three ways a connection ends, frames held
// until the handshake, and the failures reported before registration.
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "core/network/web_socket_connection.h"
#include "logged_errors.h"
#include "temporary_home.h"

#include "ic/agent/agent.h"
#include "ic/cbor/cbor_encoder.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace norvane;
using ic::cbor::Map;
using ic::cbor::Value;

namespace {

// Same nesting as the gateway uses, message in content in "val", without the outer "key", which
// the reader does not need.
QByteArray incomingFrame(quint64 sequenceNum, const QString& data) {
    const QByteArray message =
        ic::cbor::encode(Value(Map{{Value(u"text"), Value(u"MESSAGE")},
                                   {Value(u"data"), Value(data)},
                                   {Value(u"user_principal_id"), Value(u"p")},
                                   {Value(u"node_client_id"), Value()}}));
    const QByteArray content =
        ic::cbor::encode(Value(Map{{Value(u"client_id"), Value(quint64{1})},
                                   {Value(u"sequence_num"), Value(sequenceNum)},
                                   {Value(u"timestamp"), Value(quint64{1})},
                                   {Value(u"message"), Value(message)}}));
    return ic::cbor::encode(Value(Map{{Value(u"val"), Value(content)}}));
}

// What a connection reported to its owner.
struct Reports {
    QList<QJsonObject> messages;
    QStringList errors;
    // A count rather than a flag, so that a second call of the close callback is noticed.
    int closes = 0;
};

} // namespace

// Each test opens a client connection to _server, takes the server's end of it from peer() and
// acts as the gateway through that socket. What the client tells its owner is collected in
// _reports, and what it sends in _received.
class WebSocketConnectionTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    QWebSocketServer _server{u"gateway"_qs, QWebSocketServer::NonSecureMode};
    // Filled by the newConnection handler and emptied before each test. Clearing the list does not
    // delete the sockets, which stay children of the test object.
    QList<QWebSocket*> _peers;
    QList<QByteArray> _received;
    Reports _reports;
    // Generated once per run and shared by all connections and by the agent of the registration
    // test.
    std::shared_ptr<ic::Ed25519Identity> _identity =
        std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate());

    QUrl gatewayUrl() const {
        return QUrl(u"ws://127.0.0.1:%1/ic-gateway"_qs.arg(_server.serverPort()));
    }

    // The callbacks write to _reports through this, so the connection must not outlive the test
    // object; the tests keep it in a local. Without an agent the connection can receive and be
    // closed, which is all that most of them need.
    std::unique_ptr<WebSocketConnection>
    openConnection(const QUrl& url, std::shared_ptr<ic::Agent> agent = nullptr) {
        auto connection = std::make_unique<WebSocketConnection>(
            url, u"aaaaa-aa"_qs, std::move(agent), _identity, u"2vxsx-fae"_qs, u"RPC"_qs,
            [this](const QJsonObject& message) { _reports.messages.append(message); },
            [this](const QString& error) { _reports.errors.append(error); },
            [this] { ++_reports.closes; });
        connection->bindEvents();
        return connection;
    }

    // Runs the event loop for up to 5 seconds until the server has accepted a client. Returns null
    // on timeout, because QVERIFY can't be used in a function with a return value; callers check
    // the pointer.
    QWebSocket* peer() {
        if (!QTest::qWaitFor([this] { return !_peers.isEmpty(); }, 5000)) {
            return nullptr;
        }
        return _peers.last();
    }

private Q_SLOTS:
    void initTestCase() {
        norvane::test::useTemporaryHome(_home);
        QVERIFY(_server.listen(QHostAddress::LocalHost));
        QObject::connect(&_server, &QWebSocketServer::newConnection, this, [this] {
            // The server hands the socket over: the test owns it.
            QWebSocket* socket = _server.nextPendingConnection();
            socket->setParent(this);
            // Only binary messages are recorded, so text sent by a client would not show up in
            // _received.
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                             [this](const QByteArray& frame) { _received.append(frame); });
            _peers.append(socket);
        });
    }

    // Runs before every test function. The tests compare exact numbers of reports and log entries,
    // so nothing may be left from the one before.
    void init() {
        _peers.clear();
        _received.clear();
        _reports = {};
        QCoro::waitFor(ErrorLogger::clearLogs());
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void incomingFramesReachTheOwnerInSequence() {
        const auto connection = openConnection(gatewayUrl());
        QWebSocket* gateway = peer();
        QVERIFY(gateway);
        // Skipped without a log line: text frames, frames that are not CBOR, frames
        // ahead of the expected number.
        gateway->sendTextMessage(QString::fromLatin1("DIDL\0\0", 6));
        gateway->sendTextMessage(u"not a frame"_qs);
        gateway->sendBinaryMessage(QByteArray::fromHex("ff001337"));
        // Frame 1 comes while 0 is expected, so it is dropped and not kept; the number 1 is still
        // free for the later frame that uses it.
        gateway->sendBinaryMessage(incomingFrame(1, u"{\"n\":1}"_qs));
        gateway->sendBinaryMessage(incomingFrame(0, u"{\"n\":0}"_qs));
        // In sequence but unreadable: logged, and the number is used up.
        gateway->sendBinaryMessage(incomingFrame(1, u"{\"a\":{\"b\":1,},\"c\":2}"_qs));
        // The ending ",}" is tolerated, so this frame is read as {"n":2}. It is in sequence only
        // because the unreadable frame before it used up number 1.
        gateway->sendBinaryMessage(incomingFrame(2, u"{\"n\":2,}"_qs));
        QTRY_COMPARE(_reports.messages.size(), 2);
        QCOMPARE(_reports.messages[0].value(u"n").toInt(), 0);
        QCOMPARE(_reports.messages[1].value(u"n").toInt(), 2);
        // 0 was accepted, 1 was unreadable, 2 was accepted: three numbers used but only two
        // messages delivered.
        QCOMPARE(connection->incomingSequenceNum(), quint64{3});
        const QStringList errors = test::loggedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(u"Error reading ws message: The message data is not JSON"),
                 qPrintable(errors[0]));
        // An unreadable message goes to the log alone; the owner's error callback is not called
        // for it.
        QVERIFY(_reports.errors.isEmpty());
    }

    // A message longer than any the gateway sends is refused as it arrives: the connection
    // closes with "too much data" and nothing reaches the owner.
    void anOversizedMessageClosesTheConnection() {
        const auto connection = openConnection(gatewayUrl());
        QWebSocket* gateway = peer();
        QVERIFY(gateway);
        // 5 MiB of filler. The content does not matter, because the size must be refused before
        // anything is decoded.
        gateway->sendBinaryMessage(QByteArray(5 * 1024 * 1024, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(gateway->state(), QAbstractSocket::UnconnectedState, 10000);
        // The gateway's socket shows the code the client sent with its close, so this proves that
        // the client ended the connection and why.
        QCOMPARE(gateway->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        // Either callback will do: the owner must learn that the connection ended, whether as a
        // close or as an error.
        QTRY_VERIFY(_reports.closes == 1 || !_reports.errors.isEmpty());
        QVERIFY(_reports.messages.isEmpty());
    }

    void gatewayCloseCallsOnClose() {
        const auto connection = openConnection(gatewayUrl());
        QWebSocket* gateway = peer();
        QVERIFY(gateway);
        gateway->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, u"bye"_qs);
        QTRY_COMPARE(_reports.closes, 1);
        // Leaves time for a second close report, which the repeated comparison would then catch.
        QTest::qWait(100);
        QCOMPARE(_reports.closes, 1);
        QVERIFY(_reports.errors.isEmpty());
        QVERIFY(!connection->isConnected());
        // A close from the other side does not count as disposing; only the owner's own dispose()
        // does.
        QVERIFY(!connection->isDisposed());
    }

    void disposeClosesWithGoingAwayAndNoOnClose() {
        const auto connection = openConnection(gatewayUrl());
        QWebSocket* gateway = peer();
        QVERIFY(gateway);
        // Created before dispose() so that the signal can't be missed.
        QSignalSpy ended(gateway, &QWebSocket::disconnected);
        connection->dispose();
        QVERIFY(connection->isDisposed());
        QVERIFY(ended.wait(5000));
        QCOMPARE(gateway->closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
        // A close callback could still arrive a little after the socket has ended, so the test
        // waits before checking that there was none.
        QTest::qWait(200);
        QCOMPARE(_reports.closes, 0);
        QVERIFY(_reports.errors.isEmpty());
        QVERIFY(!connection->isConnected());
    }

    void framesAfterDisposeReachNobody() {
        const auto connection = openConnection(gatewayUrl());
        QWebSocket* gateway = peer();
        QVERIFY(gateway);
        gateway->sendBinaryMessage(incomingFrame(0, u"{\"n\":0}"_qs));
        QTRY_COMPARE(_reports.messages.size(), 1);
        connection->dispose();
        // Sent before the gateway reads the close: it still arrives, and is dropped.
        gateway->sendBinaryMessage(incomingFrame(1, u"{\"n\":1}"_qs));
        // No event loop has run since dispose(), so the gateway can't have seen the close yet and
        // the spy is still in time.
        QSignalSpy ended(gateway, &QWebSocket::disconnected);
        QVERIFY(ended.wait(5000));
        QTest::qWait(100);
        QCOMPARE(_reports.messages.size(), 1);
        // Frame 1 was next in sequence and would have been accepted. The counter staying at 1
        // shows that it was not even read.
        QCOMPARE(connection->incomingSequenceNum(), quint64{1});
    }

    void unreachableGatewayCallsOnError() {
        // Listening briefly and closing again yields a port on which nobody answers, so the
        // connection attempt is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const auto connection = openConnection(QUrl(u"ws://127.0.0.1:%1/ic-gateway"_qs.arg(port)));
        QTRY_COMPARE(_reports.errors.size(), 1);
        QVERIFY(!_reports.errors[0].isEmpty());
        QTest::qWait(200);
        // The stream ended with its error: no close follows, and no second error.
        QCOMPARE(_reports.closes, 0);
        QCOMPARE(_reports.errors.size(), 1);
        QVERIFY(!connection->isConnected());
    }

    void framesSentBeforeTheHandshakeFollowInOrder() {
        auto connection = std::make_unique<WebSocketConnection>(
            gatewayUrl(), u"aaaaa-aa"_qs, nullptr, _identity, u"2vxsx-fae"_qs, u"NODE"_qs,
            [](const QJsonObject&) {}, [](const QString&) {}, [] {});
        connection->bindEvents();
        // The loop does not return to the event loop between the calls, so the handshake can't
        // finish before all three frames have been handed over.
        for (const char* frame : {"first", "second", "third"}) {
            connection->sendMessage(QByteArray(frame));
        }
        // The number grows with each sendMessage() call, at once and not on delivery: it is 3
        // before the gateway has received anything.
        QCOMPARE(connection->sequenceNum(), quint64{3});
        QTRY_COMPARE(_received.size(), 3);
        QCOMPARE(_received, (QList<QByteArray>{"first", "second", "third"}));
    }

    void aChannelThatCannotBeCreatedFailsBindEvents() {
        // Built directly and not through openConnection(), which calls bindEvents() itself and
        // would throw before the test could check for it. The http address is not one a WebSocket
        // can be opened on.
        WebSocketConnection connection(
            QUrl(u"http://127.0.0.1:1/ic-gateway"_qs), u"aaaaa-aa"_qs, nullptr, _identity,
            u"2vxsx-fae"_qs, u"RPC"_qs, [](const QJsonObject&) {}, [](const QString&) {}, [] {});
        QVERIFY_THROWS_EXCEPTION(std::exception, connection.bindEvents());
        const QStringList errors = test::loggedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith(u"Error in _initialize: "));
    }

    void failedRegistrationIsReportedAndLeavesItUnregistered() {
        // A replica that cannot be reached.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        ic::AgentOptions options;
        // The port must be read while the server still listens, so it is closed only after the
        // options are filled in.
        options.host = QUrl(u"http://127.0.0.1:%1"_qs.arg(closed.serverPort()));
        options.rootKey = QByteArray::fromHex(appEnv().icRootKey().toLatin1());
        options.identity = _identity;
        closed.close();
        const auto connection = openConnection(gatewayUrl(), ic::Agent::create(options));
        // onOpen() returns normally even though registration fails: the error goes to the owner's
        // callback and to the log instead of being thrown to the caller.
        QCoro::waitFor(connection->onOpen());
        QCOMPARE(_reports.errors.size(), 1);
        QVERIFY(!connection->isConnected());
        // No client id exists without a registration, so asking for it throws instead of returning
        // a default. isConnected() is false as well, although the gateway accepted the socket.
        QVERIFY_THROWS_EXCEPTION(std::exception, connection->clientId());
        const QStringList errors = test::loggedErrors();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0], u"Error in _onOpen: "_qs + _reports.errors[0]);
        // Nothing was sent, and a message cannot be.
        bool refused = false;
        // The coroutine lambda captures by reference. That holds because waitFor() finishes within
        // this same expression, before the lambda object is destroyed. The exception is caught
        // inside, so a refusal ends as a flag and not as a failed test.
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            try {
                co_await connection->sendMakeMessage(u"{}"_qs, u"TEXT"_qs);
            } catch (const std::exception&) {
                refused = true;
            }
        }());
        QVERIFY(refused);
        QTest::qWait(100);
        QVERIFY(_received.isEmpty());
    }
};

// The sockets, the server and the waiting macros all depend on the event loop of the
// QCoreApplication created here; no GUI is needed.
QTEST_GUILESS_MAIN(WebSocketConnectionTest)
#include "web_socket_connection_test.moc"
