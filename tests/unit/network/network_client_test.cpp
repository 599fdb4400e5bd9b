// The HTTP client: interceptor order, the principal as "Authorization", 401 signing
// out, the request log entries, body decoding, the connect timeout and the error record.
#include "core/logger/error_logger.h"
#include "core/logger/http_request_logger.h"
#include "core/network/network.h"
#include "core/network/network_error.h"
#include "core/network/network_exception.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "feature/app/data/store_keys.h"
#include "local_http_server.h"
#include "scripted_tcp_server.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using norvane::test::LocalHttpServer;
using norvane::test::ScriptedTcpServer;

namespace {

const QString principal = QStringLiteral("2vxsx-fae-principal-of-the-test");

struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<NetworkException> failure;
};

// QCoro::waitFor does not return from a task that throws; this one never throws.
template <class Call> QCoro::Task<Outcome> attempt(Call call) {
    Outcome outcome;
    try {
        outcome.response = co_await call();
    } catch (const NetworkException& e) {
        outcome.failure = e;
    }
    co_return outcome;
}

} // namespace

class NetworkClientTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _folder;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<SecureStorage> _storage;
    QStringList _traceEntries;
    QStringList _errorEntries;
    int _signOuts = 0;

    std::unique_ptr<Network>
    makeNetwork(const QString& baseUrl,
                std::chrono::milliseconds connectTimeout = std::chrono::seconds(30)) {
        NetworkOptions options;
        options.baseUrl = baseUrl;
        options.twitterApiBaseUrl = baseUrl;
        options.connectTimeout = connectTimeout;
        options.logSink = {[this](const QString& entry) { _traceEntries.append(entry); },
                           [this](const QString& entry) {
                               _errorEntries.append(entry);
                           }};
        auto network = std::make_unique<Network>(_storage.get(), options);
        network->setUnauthorizedHandler([this] { ++_signOuts; });
        QCoro::waitFor(network->initialize());
        return network;
    }

    void signIn() { QCoro::waitFor(_store->write(storeKeys::principalId, principal)); }

private Q_SLOTS:
    // Errors are appended to the error log in the background; the log's reader queues
    // behind those writes, so the test's home folder is left complete for its removal.
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void initTestCase() { norvane::test::useTemporaryHome(_folder); }

    void init() {
        QFile::remove(_folder.path() + u"/store.bin");
        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _storage = std::make_unique<SecureStorage>(*_store);
        _traceEntries.clear();
        _errorEntries.clear();
        _signOuts = 0;
    }

    void noAuthorizationBeforeSignIn() {
        LocalHttpServer server([](const auto&) { return LocalHttpServer::Answer{}; });
        auto network = makeNetwork(server.url());
        const Outcome outcome =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/getUserData")); }));
        QVERIFY(outcome.response);
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(!server.requests()[0].headers.contains("authorization"));
        QCOMPARE(server.requests()[0].target, QByteArray("/getUserData"));
        QVERIFY(server.requests()[0].headers.value("user-agent").startsWith("QtNetwork/"));
    }

    void principalIsSentButNeverLoggedInTheClear() {
        signIn();
        LocalHttpServer server([](const auto&) {
            return LocalHttpServer::Answer{200, "application/json", "{\"ok\":true}", {}, 0};
        });
        auto network = makeNetwork(server.url());
        const Outcome outcome =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("getUserData")); }));
        QVERIFY(outcome.response);
        QCOMPARE(server.requests()[0].headers.value("authorization"), principal.toUtf8());
        QCOMPARE(outcome.response->data.toObject().value(u"ok"), QJsonValue(true));

        QCOMPARE(_traceEntries.size(), 2);
        const QString requestEntry = _traceEntries[0];
        const QString responseEntry = _traceEntries[1];
        QVERIFY(requestEntry.startsWith(u"REQUEST: GET " + server.url(u"/getUserData"_qs) + u'\n'));
        // The log writer runs before the principal is added: no such header at all.
        QVERIFY(!requestEntry.contains(u"Authorization", Qt::CaseInsensitive));
        QVERIFY(responseEntry.startsWith(u"RESPONSE: GET " + server.url(u"/getUserData"_qs) +
                                         u" [200]\n"));
        QVERIFY(responseEntry.contains(u"Authorization: " + HttpRequestLogger::maskedValue));
        QVERIFY(responseEntry.endsWith(u"RESPONSE: 200\n\n{\"ok\":true}\n\n\n"));
        for (const QString& entry : _traceEntries) {
            QVERIFY(!entry.contains(principal));
        }
    }

    void existingAuthorizationIsKept() {
        signIn();
        LocalHttpServer server([](const auto&) { return LocalHttpServer::Answer{}; });
        auto network = makeNetwork(server.url());
        const HttpHeaders oauth{{u"Authorization"_qs, u"OAuth oauth_token=\"t\""_qs}};
        const Outcome outcome = QCoro::waitFor(attempt(
            [&] { return network->twitterPost(server.url(u"/oauth/request_token"_qs), oauth); }));
        QVERIFY(outcome.response);
        QCOMPARE(server.requests()[0].method, QByteArray("POST"));
        QCOMPARE(server.requests()[0].headers.value("authorization"),
                 QByteArray("OAuth oauth_token=\"t\""));
        QVERIFY(!_traceEntries.join(u'\n').contains(u"oauth_token=\"t\""));
    }

    void unauthorizedAnswerSignsOutAndStillFails() {
        signIn();
        LocalHttpServer server([](const auto&) {
            return LocalHttpServer::Answer{401,
                                           "application/json",
                                           "{\"error\":\"Unauthorized\"}",
                                           {"Set-Cookie: session=abc"}};
        });
        auto network = makeNetwork(server.url());
        const Outcome outcome =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/getUserData")); }));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), NetworkException::Kind::badResponse);
        QCOMPARE(outcome.failure->response()->statusCode, 401);
        QCOMPARE(_signOuts, 1);
        QCOMPARE(_errorEntries.size(), 1);
        const QString entry = _errorEntries[0];
        QVERIFY(entry.startsWith(u"RESPONSE: GET " + server.url(u"/getUserData"_qs) + u" [401]\n"));
        QVERIFY(entry.contains(u"\nERROR: 401\n\n"));
        QVERIFY(entry.contains(u"content-type: [application/json]", Qt::CaseInsensitive));
        QVERIFY(entry.contains(u"set-cookie: [" + HttpRequestLogger::maskedValue + u']',
                               Qt::CaseInsensitive));
        QVERIFY(entry.endsWith(u"{\"error\":\"Unauthorized\"}\n"));
        QVERIFY(!entry.contains(principal));
        QVERIFY(!entry.contains(u"abc"));
    }

    void failureWithoutResponseLogsNullAndKeepsTheSession() {
        signIn();
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        auto network = makeNetwork(u"http://127.0.0.1:"_qs + QString::number(port));
        const Outcome outcome =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/getUserData")); }));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), NetworkException::Kind::connectionError);
        QVERIFY(!outcome.failure->response());
        QCOMPARE(_signOuts, 0);
        QCOMPARE(_errorEntries.size(), 1);
        QVERIFY(_errorEntries[0].contains(u"/getUserData [null]\n"));
        QVERIFY(_errorEntries[0].endsWith(u"ERROR: null\n\n"));
    }

    void bodiesAreDecodedByContentType_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("json object")
            << QByteArray("application/json; charset=utf-8") << QByteArray("{\"a\":[1,2]}") << false
            << QJsonValue(QJsonObject{{u"a"_qs, QJsonArray{1, 2}}});
        QTest::newRow("json scalar") << QByteArray("application/problem+json") << QByteArray("42")
                                     << false << QJsonValue(42);
        QTest::newRow("empty json") << QByteArray("application/json") << QByteArray() << false
                                    << QJsonValue(QJsonValue::Null);
        QTest::newRow("form text")
            << QByteArray("text/html; charset=utf-8") << QByteArray("oauth_token=a&x=%2B") << false
            << QJsonValue(u"oauth_token=a&x=%2B"_qs);
        QTest::newRow("json text as text") << QByteArray("text/plain") << QByteArray("{\"a\":1}")
                                           << false << QJsonValue(u"{\"a\":1}"_qs);
        QTest::newRow("broken json")
            << QByteArray("application/json") << QByteArray("{\"a\":") << true << QJsonValue();
        QTest::newRow("two values")
            << QByteArray("application/json") << QByteArray("1,2") << true << QJsonValue();
    }

    void bodiesAreDecodedByContentType() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        QFETCH(QJsonValue, expected);
        LocalHttpServer server([&](const auto&) {
            return LocalHttpServer::Answer{200, contentType, body, {}, 0};
        });
        auto network = makeNetwork(server.url());
        const Outcome outcome =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/x")); }));
        QCOMPARE(bool(outcome.failure), fails);
        if (!fails) {
            QCOMPARE(outcome.response->data, expected);
        } else {
            QCOMPARE(outcome.failure->kind(), NetworkException::Kind::unknown);
            QCOMPARE(_signOuts, 0);
        }
    }

    void addressesJoinTheBaseUrl_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << u"http://h:1"_qs << u"/getUserData"_qs
                                  << u"http://h:1/getUserData"_qs;
        QTest::newRow("no slash") << u"http://h:1/"_qs << u"getUserData"_qs
                                  << u"http://h:1/getUserData"_qs;
        QTest::newRow("base path") << u"http://h:1/api/"_qs << u"/v1"_qs << u"http://h:1/api/v1"_qs;
        QTest::newRow("absolute") << u"http://h:1"_qs
                                  << u"http://other:2/api/js/servers?engine=js&limit=10"_qs
                                  << u"http://other:2/api/js/servers?engine=js&limit=10"_qs;
        QTest::newRow("absolute https") << u"http://h:1"_qs << u"https://ping.example:8080"_qs
                                        << u"https://ping.example:8080"_qs;
    }

    void addressesJoinTheBaseUrl() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        NetworkOptions options;
        options.baseUrl = base;
        const Network network(_storage.get(), options);
        QCOMPARE(network.resolve(path, {}).toString(), expected);
        QCOMPARE(network.resolve(path, {{u"a"_qs, u"1 2"_qs}})
                     .query(QUrl::FullyDecoded)
                     .endsWith(u"a=1 2"),
                 true);
    }

    void connectTimeoutEndsOnlyTheConnectingPhase() {
        // A server that accepts connections but never completes a TLS handshake: the
        // request cannot go out, so the connect timeout ends it.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        auto network = makeNetwork(u"https://127.0.0.1:"_qs + QString::number(silent.serverPort()),
                                   std::chrono::milliseconds(400));
        QElapsedTimer clock;
        clock.start();
        const Outcome timedOut =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/")); }));
        QVERIFY(timedOut.failure);
        QCOMPARE(timedOut.failure->kind(), NetworkException::Kind::connectionTimeout);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(_signOuts, 0);

        // Once connected there is no limit: an answer after three connect timeouts arrives.
        LocalHttpServer slow([](const auto&) {
            return LocalHttpServer::Answer{200, "text/plain", "late", {}, 1200};
        });
        auto patient = makeNetwork(slow.url(), std::chrono::milliseconds(400));
        const Outcome late =
            QCoro::waitFor(attempt([&] { return patient->get(QStringLiteral("/")); }));
        QVERIFY2(late.response, late.failure ? late.failure->what() : "no answer");
        QCOMPARE(late.response->text(), u"late"_qs);
    }

    // A body's end is known from its framing; a connection that ends inside it fails the
    // call instead of handing over part of the body.
    void answersCutByTheConnectionAreFailures_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("failure");
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n";
        const QString cut = QStringLiteral("The connection closed before the whole answer arrived");
        QTest::newRow("chunked, cut") << chunked + "5\r\nhello\r\n6\r\n wo" << QString() << cut;
        QTest::newRow("chunked, whole") << chunked + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"
                                        << u"hello world"_qs << QString();
        QTest::newRow("length, cut")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << QString() << cut;
        QTest::newRow("until close")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello") << u"hello"_qs
            << QString();
        QTest::newRow("compressed, not asked for")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\nxx")
            << QString()
            << QStringLiteral("The server answered with the content coding gzip, which was not "
                              "asked for");
    }

    void answersCutByTheConnectionAreFailures() {
        QFETCH(QByteArray, wire);
        QFETCH(QString, body);
        QFETCH(QString, failure);
        ScriptedTcpServer server({{wire, true}});
        auto network = makeNetwork(server.url());
        const Outcome outcome =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/data")); }));
        if (failure.isEmpty()) {
            QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "no answer");
            QCOMPARE(outcome.response->text(), body);
            return;
        }
        QVERIFY(!outcome.response);
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->message(), failure);
        QVERIFY(server.requests().first().contains("Accept-Encoding: identity"));
    }

    void keptConnectionsAreReusedAndReplacedOnceClosed() {
        // The second answer's connection is closed by the server without notice; the third
        // request goes out again on a new connection.
        ScriptedTcpServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na", false},
                                  {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb", true},
                                  {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nc", false}});
        auto network = makeNetwork(server.url());
        for (const QString& expected : {u"a"_qs, u"b"_qs, u"c"_qs}) {
            const Outcome outcome =
                QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/")); }));
            QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "no answer");
            QCOMPARE(outcome.response->text(), expected);
        }
        QCOMPARE(server.connections(), 2);
    }

    void credentialsDoNotFollowARedirectToAnotherServer() {
        LocalHttpServer landing([](const auto&) { return LocalHttpServer::Answer{}; });
        ScriptedTcpServer redirecting(
            {{"HTTP/1.1 302 Found\r\nLocation: " + landing.url(u"/landing"_qs).toLatin1() +
                  "\r\nContent-Length: 0\r\n\r\n",
              true}});
        auto network = makeNetwork(redirecting.url());
        const Outcome outcome = QCoro::waitFor(attempt([&] {
            return network->twitterGet(
                HttpHeaders{{u"authorization"_qs, u"OAuth oauth_token=\"kept-here\""_qs}});
        }));
        QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "no answer");
        QVERIFY(redirecting.requests().first().contains("authorization: OAuth"));
        QCOMPARE(landing.requests().size(), 1);
        QCOMPARE(landing.requests().first().target, QByteArray("/landing"));
        QVERIFY(!landing.requests().first().headers.contains("authorization"));
    }

    void tlsPeersAreVerified() {
        QTemporaryDir keys;
        QProcess openssl;
        openssl.start(u"openssl"_qs,
                      {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs,
                       u"-days"_qs, u"1"_qs, u"-subj"_qs, u"/CN=127.0.0.1"_qs, u"-addext"_qs,
                       u"subjectAltName=IP:127.0.0.1"_qs, u"-keyout"_qs, keys.filePath(u"key"_qs),
                       u"-out"_qs, keys.filePath(u"crt"_qs)});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        QFile certificateFile(keys.filePath(u"crt"_qs));
        QFile keyFile(keys.filePath(u"key"_qs));
        QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(&certificateFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);

        QSslServer server;
        QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
        serving.setLocalCertificate(certificate);
        serving.setPrivateKey(key);
        server.setSslConfiguration(serving);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->readAll().contains("\r\n\r\n")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure");
                    socket->disconnectFromHost();
                }
            });
        });
        const QString url = u"https://127.0.0.1:"_qs + QString::number(server.serverPort());

        auto network = makeNetwork(url);
        const Outcome untrusted =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/")); }));
        QVERIFY(untrusted.failure);
        QCOMPARE(untrusted.failure->kind(), NetworkException::Kind::connectionError);
        QVERIFY2(untrusted.failure->message().contains(u"self-signed"), untrusted.failure->what());

        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        const auto restore =
            qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(original); });
        QSslConfiguration trusting = original;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const Outcome trusted =
            QCoro::waitFor(attempt([&] { return network->get(QStringLiteral("/")); }));
        QVERIFY2(trusted.response, trusted.failure ? trusted.failure->what() : "no answer");
        QCOMPARE(trusted.response->text(), u"secure"_qs);
    }

    void networkErrorsCarryTheirKindAndDefaultMessage() {
        const NetworkException exception(NetworkException::Kind::connectionError, HttpRequest{},
                                         std::nullopt, u"Connection refused"_qs);
        const NetworkError error = NetworkError::fromNetwork(exception, std::nullopt, u"trace"_qs);
        QCOMPARE(error.type, ErrorType::server);
        QCOMPARE(error.message, u"Something went wrong!"_qs);
        QCOMPARE(error.error, u"NetworkException [connection error]: Connection refused"_qs);
        QCOMPARE(error.logLine(), u"TYPE: ErrorType.server, MESSAGE: Something went wrong!, ERROR: "
                                  u"NetworkException [connection error]: Connection refused"_qs);
        const NetworkError own = NetworkError::fromNetwork(exception, u"Offline"_qs, {});
        QCOMPARE(own.message, u"Offline"_qs);
        const NetworkError unknown =
            NetworkError::fromUnknown(std::runtime_error("bad shape"), u"t"_qs);
        QCOMPARE(textForm(unknown.type), u"ErrorType.unknown"_qs);
        QCOMPARE(unknown.error, u"bad shape"_qs);
        QVERIFY(!(error == own));
    }
};

QTEST_GUILESS_MAIN(NetworkClientTest)
#include "network_client_test.moc"
