// Gateway connections against the devnet: registration through ws_register (client
// ids above 2^53), frames signed and numbered exactly as sent (captured by a gateway
// of the test's own), messages both ways through the devnet gateway, its faults
// (frames out of sequence, malformed frames, closes) and a refused handshake.
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "core/network/web_socket_connection.h"
#include "devnet_process.h"
#include "logged_errors.h"
#include "temporary_home.h"

#include "ic/agent/agent.h"
#include "ic/cbor/cbor_decoder.h"
#include "ic/identity/ed25519.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace norvane;
using norvane::test::DevnetProcess;

namespace {

// 2^53 + 1 is the first whole number a double cannot hold. An id passed through one, as JSON
// numbers in Qt may be, would come back as 9007199254740992 and fail the comparison in
// framesAreSignedAndNumberedAsSent.
const char* const kFirstClientId = "9007199254740993"; // 2^53 + 1

// What a connection reported to its owner.
struct Owner {
    // On a connection from openRpc, index 0 is the gateway's "Client connect open", so the tests'
    // own messages start at index 1.
    QList<QJsonObject> messages;
    QStringList errors;
    // A count rather than a flag, so that a close reported twice is noticed.
    int closes = 0;
};

// Keeps the order in which the entries were encoded, so comparing with a list checks field order
// as well as names. A key that is not text shows up as "?", and a value that is not a map gives an
// empty list.
QStringList keysOf(const ic::cbor::Value& map) {
    QStringList keys;
    if (const auto* entries = map.asMap()) {
        for (const auto& [key, value] : *entries) {
            keys.append(key.asText() ? *key.asText() : u"?"_qs);
        }
    }
    return keys;
}

// A missing key and a value that is not a byte string both give an empty array, so a wrong frame
// fails the prefix or signature check that follows instead of dereferencing null.
QByteArray bytesAt(const ic::cbor::Value& map, QStringView key) {
    const ic::cbor::Value* value = map.find(key);
    return value && value->asBytes() ? *value->asBytes() : QByteArray();
}

// Runs a task to its end; false when it threw.
bool finish(QCoro::Task<void> task) {
    // The task is a parameter, moved into the coroutine's own frame, and so stays alive until the
    // await ends. Exceptions derived from std::exception become false; the test then fails at its
    // QVERIFY.
    auto run = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        try {
            co_await std::move(inner);
            co_return true;
        } catch (const std::exception&) {
            co_return false;
        }
    };
    // waitFor runs an event loop until the task is done, so sockets and timers in this process
    // keep working meanwhile.
    return QCoro::waitFor(run(std::move(task)));
}

} // namespace

// The tests share one devnet, one user and one agent, while each opens its own connections. Since
// every connection carries the same user principal, commands to the gateway name principal and
// canister together to pick one. Qt Test runs the slots in the order they are declared, which the
// first test relies on for its client id.
class WebSocketSessionTest : public QObject {
    Q_OBJECT

private:
    // Declared before the agent, so it is destroyed after the agent that talks to it.
    DevnetProcess _devnet{{u"replica"_qs, u"gateway"_qs, u"faults"_qs}};
    QTemporaryDir _home;
    // The user's identity, generated anew for each run. It signs the agent's calls, whereas open()
    // by default gives each connection a separate key for its frames.
    std::shared_ptr<ic::Ed25519Identity> _user =
        std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate());
    std::shared_ptr<ic::Agent> _agent;

    QString principal() const { return _user->principal().toText(); }
    QUrl gatewayUrl() const { return QUrl(_devnet.url(u"gateway"_qs, u"gateway"_qs)); }

    // Builds a connection, binds its events and waits for onOpen to finish. The callbacks hold a
    // reference to owner, so the Owner must outlive the connection; the tests declare it first for
    // that reason. The default key is evaluated on each call, so two connections never share one
    // unless the caller passes it.
    std::unique_ptr<WebSocketConnection>
    open(const QUrl& url, const QString& canisterId, const QString& label, Owner& owner,
         std::shared_ptr<ic::Ed25519Identity> key =
             std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate())) {
        auto connection = std::make_unique<WebSocketConnection>(
            url, canisterId, _agent, std::move(key), principal(), label,
            [&owner](const QJsonObject& message) { owner.messages.append(message); },
            [&owner](const QString& error) { owner.errors.append(error); },
            [&owner] { ++owner.closes; });
        // Bound before the wait below, because that wait runs the event loop and socket events can
        // arrive during it.
        connection->bindEvents();
        QCoro::waitFor(connection->onOpen());
        return connection;
    }

    // An RPC connection through the devnet gateway, once it has been told it is open.
    std::unique_ptr<WebSocketConnection> openRpc(Owner& owner) {
        auto connection = open(gatewayUrl(), appEnv().rpcCanisterId(), u"RPC"_qs, owner);
        // The first message is read only if the wait succeeded, since || stops at a timeout.
        // Either failure returns null and destroys the connection, so callers check the pointer
        // before using it.
        if (!QTest::qWaitFor([&owner] { return !owner.messages.isEmpty(); }, 10000) ||
            owner.messages[0].value(u"message").toString() != u"Client connect open") {
            return nullptr;
        }
        return connection;
    }

    // Sends one command to the gateway's control side and returns its answer. An answer that is
    // not a JSON object becomes an empty one, whose missing values read as 0 or as an empty array.
    QJsonObject fault(const QJsonObject& command) {
        return QJsonDocument::fromJson(_devnet.fault(u"gateway"_qs, command)).object();
    }

    // Has the gateway send a frame to this user's RPC connection. Entries in extra are inserted
    // last and so replace a default with the same key. Without "sequenceNum" the gateway numbers
    // the frame itself, and an explicit number does not move its own count.
    QJsonObject send(const QJsonObject& extra) {
        QJsonObject command{{u"action"_qs, u"send"_qs},
                            {u"principal"_qs, principal()},
                            {u"canister"_qs, u"rpc"_qs}};
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            command.insert(it.key(), it.value());
        }
        return fault(command);
    }

private Q_SLOTS:
    void initTestCase() {
        norvane::test::useTemporaryHome(_home);
        // Set before start(), because a child process receives the environment as it stands when
        // it is launched.
        qputenv("DEVNET_CLIENT_ID_START", kFirstClientId);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        ic::AgentOptions options;
        options.host = QUrl(_devnet.url(u"replica"_qs, u"replica"_qs));
        options.rootKey = QByteArray::fromHex(appEnv().icRootKey().toLatin1());
        options.identity = _user;
        _agent = ic::Agent::create(options);
    }

    // Runs before each test, so loggedErrors() shows only what the current test caused.
    void init() { QCoro::waitFor(ErrorLogger::clearLogs()); }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    // First, so that it gets the first client id of the devnet.
    void framesAreSignedAndNumberedAsSent() {
        // This server records frames and never answers. That isConnected() holds below therefore
        // depends on the client's side alone, and a sequence number still at 0 shows that
        // registration does not use one up.
        QWebSocketServer capture(u"capture"_qs, QWebSocketServer::NonSecureMode);
        QVERIFY(capture.listen(QHostAddress::LocalHost));
        QList<QByteArray> frames;
        QObject::connect(&capture, &QWebSocketServer::newConnection, &capture, [&] {
            // The server hands the socket over: the capturing server owns it from here.
            QWebSocket* socket = capture.nextPendingConnection();
            socket->setParent(&capture);
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, &capture,
                             [&frames](const QByteArray& frame) { frames.append(frame); });
        });
        // Kept by the test so that its public key can check the captured signatures.
        const auto key = std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate());
        Owner owner;
        const auto connection =
            open(QUrl(u"ws://127.0.0.1:%1/ic-gateway"_qs.arg(capture.serverPort())),
                 appEnv().rpcCanisterId(), u"RPC"_qs, owner, key);
        QVERIFY2(owner.errors.isEmpty(), qPrintable(owner.errors.join(u'\n')));
        QVERIFY(connection->isConnected());
        QCOMPARE(ic::toDecimal(connection->clientId()), QString::fromLatin1(kFirstClientId));
        QCOMPARE(connection->sequenceNum(), quint64{0});

        // Two sends started together: the second waits for the first.
        const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
        QCoro::Task<void> first = connection->sendMakeMessage(u"{\"a\":1}"_qs, u"FIRST"_qs);
        // Passing nullopt and false leaves node_client_id null in this frame, while the first
        // send, with the defaults, carries 0. Both are checked further down.
        QCoro::Task<void> second =
            connection->sendMakeMessage(u"{\"b\":2}"_qs, u"SECOND"_qs, std::nullopt, false);
        QVERIFY(finish(std::move(first)));
        QVERIFY(finish(std::move(second)));
        // The clock is read in whole milliseconds, so a second one is added to cover the part cut
        // off. A frame stamped 1234567 µs would exceed 1234000 but stays below 1235000.
        const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000 + 1000;
        QCOMPARE(connection->sequenceNum(), quint64{2});
        // One registration and two messages. The sends may finish before the server has read the
        // frames, hence the retry.
        QTRY_COMPARE(frames.size(), 3);
        const QByteArray publicKey = key->rawPublicKey();

        // Registration: signed over exactly the encoded content, tag included.
        const ic::cbor::Value registration = ic::cbor::decode(frames[0]);
        QCOMPARE(keysOf(registration), (QStringList{u"client_canister_id"_qs, u"sig"_qs}));
        // The bytes are taken as they travelled rather than encoded again, so the signature is
        // checked against exactly what was sent.
        const QByteArray signedContent = bytesAt(registration, u"client_canister_id");
        const QByteArray signature = bytesAt(registration, u"sig");
        QVERIFY(signedContent.startsWith("\xd9\xd9\xf7"));
        QCOMPARE(signature.size(), 64);
        QVERIFY(ic::ed25519::verify(publicKey, signedContent, signature));
        // Without the three tag bytes the same signature must fail, which proves that they are
        // part of what is signed.
        QVERIFY(!ic::ed25519::verify(publicKey, signedContent.mid(3), signature));
        const ic::cbor::Value content = ic::cbor::decode(signedContent);
        QCOMPARE(keysOf(content),
                 (QStringList{u"client_id"_qs, u"canister_id"_qs, u"user_principal_id"_qs}));
        QCOMPARE(content.find(u"client_id")->toBigInt(), connection->clientId());
        QCOMPARE(*content.find(u"canister_id")->asText(), appEnv().rpcCanisterId());
        QCOMPARE(*content.find(u"user_principal_id")->asText(), principal());

        // Messages: numbered 0 and 1 in the order started.
        const QStringList texts{u"FIRST"_qs, u"SECOND"_qs};
        const QList<ic::cbor::Value> nodeClientIds{ic::cbor::Value(quint64{0}), ic::cbor::Value()};
        for (int i = 0; i < 2; ++i) {
            // Offset by one because frames[0] is the registration.
            const ic::cbor::Value frame = ic::cbor::decode(frames[i + 1]);
            QCOMPARE(keysOf(frame), (QStringList{u"val"_qs, u"sig"_qs}));
            const QByteArray val = bytesAt(frame, u"val");
            QVERIFY(val.startsWith("\xd9\xd9\xf7"));
            QVERIFY(ic::ed25519::verify(publicKey, val, bytesAt(frame, u"sig")));
            const ic::cbor::Value message = ic::cbor::decode(val);
            QCOMPARE(keysOf(message), (QStringList{u"client_id"_qs, u"sequence_num"_qs,
                                                   u"timestamp"_qs, u"message"_qs}));
            QCOMPARE(message.find(u"client_id")->toBigInt(), connection->clientId());
            QCOMPARE(*message.find(u"sequence_num")->asUnsigned(), quint64(i));
            const quint64 timestamp = *message.find(u"timestamp")->asUnsigned();
            QVERIFY(timestamp >= quint64(before) && timestamp <= quint64(after));
            // The message is a byte string holding CBOR with a tag of its own, so there are three
            // layers: the frame with val and sig, the numbered message inside val, and the
            // application content inside that. The signature over val covers the inner two.
            const QByteArray inner = bytesAt(message, u"message");
            QVERIFY(inner.startsWith("\xd9\xd9\xf7"));
            const ic::cbor::Value application = ic::cbor::decode(inner);
            QCOMPARE(keysOf(application),
                     (QStringList{u"text"_qs, u"data"_qs, u"user_principal_id"_qs,
                                  u"node_client_id"_qs}));
            QCOMPARE(*application.find(u"text")->asText(), texts[i]);
            QCOMPARE(*application.find(u"user_principal_id")->asText(), principal());
            QVERIFY(*application.find(u"node_client_id") == nodeClientIds[i]);
        }
    }

    void registeredConnectionsExchangeMessages() {
        Owner rpcOwner;
        const auto rpc = openRpc(rpcOwner);
        QVERIFY(rpc);
        // The shift binds tighter than the comparison, so this tests against 2^53. BigInt is
        // needed because shifting a plain int by 53 is undefined.
        QVERIFY(rpc->clientId() > ic::BigInt(1) << 53);
        Owner nodeOwner;
        const auto node = open(gatewayUrl(), appEnv().nodeCanisterId(), u"NODE"_qs, nodeOwner);
        QVERIFY(node->isConnected());
        QVERIFY(node->clientId() != rpc->clientId());

        // Two reports on the NODE connection: the gateway takes both in sequence.
        for (const char* download : {"10.5", "42.25"}) {
            const QString report = u"{\"ping\":12,\"download\":%1}"_qs.arg(QLatin1String(download));
            QVERIFY(
                finish(node->sendMakeMessage(report, u"INTERNET_SPEED_TEST"_qs, rpc->clientId())));
        }
        // Each retry asks the gateway for its list again. Had the second report been refused, the
        // value would stay at 10.5 and this would time out.
        QTRY_COMPARE(fault({{u"action"_qs, u"list"_qs}})
                         .value(u"speedReports")
                         .toObject()
                         .value(principal())
                         .toObject()
                         .value(u"download")
                         .toDouble(),
                     42.25);
        // And a message back from the network on the same connection.
        fault({{u"action"_qs, u"send"_qs},
               {u"principal"_qs, principal()},
               {u"canister"_qs, u"node"_qs},
               {u"data"_qs,
                QJsonObject{{u"function"_qs, u"NOTIFICATION"_qs}, {u"balance"_qs, u"4.5"_qs}}}});
        // Unlike the RPC connection, this one passes no opening message to its owner, so the
        // notification is the first entry.
        QTRY_COMPARE(nodeOwner.messages.size(), 1);
        QCOMPARE(nodeOwner.messages[0].value(u"balance").toString(), u"4.5"_qs);
        QVERIFY(node->isConnected());
        QVERIFY(nodeOwner.errors.isEmpty() && rpcOwner.errors.isEmpty());
        QCOMPARE(nodeOwner.closes + rpcOwner.closes, 0);
    }

    void framesOutOfSequenceWaitForTheExpectedOne() {
        Owner owner;
        const auto rpc = openRpc(owner);
        QVERIFY(rpc);
        // 1 is expected after "Client connect open".
        send({{u"data"_qs, QJsonObject{{u"n"_qs, u"ahead"_qs}}}, {u"sequenceNum"_qs, 5}});
        // The next frame (1) goes out after the one that follows it (2).
        fault({{u"action"_qs, u"reorder"_qs},
               {u"principal"_qs, principal()},
               {u"canister"_qs, u"rpc"_qs}});
        send({{u"data"_qs, QJsonObject{{u"n"_qs, u"one"_qs}}}});
        send({{u"data"_qs, QJsonObject{{u"n"_qs, u"two"_qs}}}});
        // The opening message and "one". The gateway sent 2 while 1 was expected, so it was
        // dropped; then 1 arrived and moved the expected number to 2. Waiting here keeps the next
        // sends from mixing with the swapped pair.
        QTRY_COMPARE(owner.messages.size(), 2);
        // 2 came too early and was dropped; only 2 itself is taken next.
        send({{u"data"_qs, QJsonObject{{u"n"_qs, u"three"_qs}}}});
        send({{u"data"_qs, QJsonObject{{u"n"_qs, u"two again"_qs}}}, {u"sequenceNum"_qs, 2}});
        QTRY_COMPARE(owner.messages.size(), 3);
        // Leaves time for a wrongly kept "ahead" or "three" to be delivered late.
        QTest::qWait(300);
        QStringList seen;
        for (const auto& message : owner.messages.mid(1)) {
            seen.append(message.value(u"n").toString());
        }
        QCOMPARE(seen, (QStringList{u"one"_qs, u"two again"_qs}));
        // Frames 0, 1 and 2 were taken. The dropped ones neither advanced the count nor, as the
        // next check shows, logged an error.
        QCOMPARE(rpc->incomingSequenceNum(), quint64{3});
        QVERIFY(test::loggedErrors().isEmpty());
    }

    void malformedFramesNeverReachTheOwner() {
        Owner owner;
        const auto rpc = openRpc(owner);
        QVERIFY(rpc);
        // None of these frames uses up a sequence number, so the next well-formed one is still
        // accepted as 1.
        for (const char* kind : {"garbage", "text", "didl_text", "no_val", "bad_sequence_type"}) {
            send({{u"kind"_qs, QString::fromLatin1(kind)}});
        }
        // A comma before an inner brace only: not JSON, logged, its number used up.
        send({{u"data"_qs, u"{\"a\":{\"b\":1,},\"c\":2}"_qs}});
        // A trailing one is tolerated.
        send({{u"data"_qs, u"{\"a\":{\"b\":1,},\"ok\":true,}"_qs}});
        QTRY_COMPARE(owner.messages.size(), 2);
        QCOMPARE(owner.messages[1],
                 (QJsonObject{{u"a"_qs, QJsonObject{{u"b"_qs, 1}}}, {u"ok"_qs, true}}));
        // The opening message took 0, the broken JSON 1 and the tolerated one 2.
        QCOMPARE(rpc->incomingSequenceNum(), quint64{3});
        const QStringList errors = test::loggedErrors();
        // The single entry belongs to the broken JSON; the five malformed frames are dropped
        // without a log entry.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(u"Error reading ws message: "), qPrintable(errors[0]));
        QVERIFY(rpc->isConnected());
        QVERIFY(owner.errors.isEmpty());
        QCOMPARE(owner.closes, 0);
    }

    void gatewayCloseAndDispose() {
        Owner rpcOwner;
        const auto rpc = openRpc(rpcOwner);
        QVERIFY(rpc);
        Owner nodeOwner;
        const auto node = open(gatewayUrl(), appEnv().nodeCanisterId(), u"NODE"_qs, nodeOwner);
        QVERIFY(node->isConnected());
        // Both connections belong to the same principal, so the canister decides that only the
        // NODE one is closed.
        fault({{u"action"_qs, u"close"_qs},
               {u"principal"_qs, principal()},
               {u"canister"_qs, u"node"_qs},
               {u"code"_qs, 1012}});
        QTRY_COMPARE(nodeOwner.closes, 1);
        QVERIFY(!node->isConnected());
        QVERIFY(nodeOwner.errors.isEmpty());
        // The owner closes the other one: no close is reported for it.
        rpc->dispose();
        // An empty list means the gateway has seen the disposed connection go. The short wait
        // after it gives a late close or error callback the chance to show.
        QTRY_VERIFY(fault({{u"action"_qs, u"list"_qs}}).value(u"connections").toArray().isEmpty());
        QTest::qWait(200);
        QCOMPARE(rpcOwner.closes, 0);
        QVERIFY(rpcOwner.errors.isEmpty());
        QVERIFY(!rpc->isConnected());
    }

    // The gateway's side goes without a close frame, as when the path between dies: the
    // stream has ended (the owner reconnects), it has not failed.
    void aCutRegisteredConnectionEndsLikeAClose() {
        Owner owner;
        const auto node = open(gatewayUrl(), appEnv().nodeCanisterId(), u"NODE"_qs, owner);
        QVERIFY(node->isConnected());
        // The answer counts the connections cut, so 1 confirms that the command hit exactly this
        // one.
        QCOMPARE(fault({{u"action"_qs, u"cut"_qs},
                        {u"principal"_qs, principal()},
                        {u"canister"_qs, u"node"_qs}})
                     .value(u"cut")
                     .toInt(),
                 1);
        QTRY_COMPARE(owner.closes, 1);
        // A dropped socket can raise more than one signal; the wait shows that the owner still
        // hears of a single close.
        QTest::qWait(200);
        QCOMPARE(owner.closes, 1);
        QVERIFY2(owner.errors.isEmpty(), qPrintable(owner.errors.join(u'\n')));
        QVERIFY(!node->isConnected());
    }

    void refusedHandshakeCallsOnError() {
        QUrl wrongPath = gatewayUrl();
        wrongPath.setPath(u"/not-the-gateway"_qs);
        Owner owner;
        // Built directly rather than through open(), which would go on to wait for onOpen although
        // this handshake never succeeds.
        WebSocketConnection connection(
            wrongPath, appEnv().rpcCanisterId(), _agent, _user, principal(), u"RPC"_qs,
            [](const QJsonObject&) {},
            [&owner](const QString& error) { owner.errors.append(error); },
            [&owner] { ++owner.closes; });
        connection.bindEvents();
        QTRY_COMPARE(owner.errors.size(), 1);
        // After a refusal the owner must get one error and no close, so time is left for a late
        // disconnect to be reported wrongly.
        QTest::qWait(200);
        QCOMPARE(owner.closes, 0);
        QVERIFY(!connection.isConnected());
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(WebSocketSessionTest)
#include "web_socket_session_test.moc"
