// `norvanenetwork --doctor` against a server that answers every request with 1 GiB,
// streamed: each client that reads it (the IC agent, the checks' HTTP probes, the chain's
// JSON-RPC client) gives up once the answer passes its bound, with a clear error, and the
// program's peak memory stays within 64 MiB of a run where nothing answers at all.
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

constexpr qint64 answerBytes = qint64(1) << 30;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer keeps freed memory in quarantine (256 MiB): only its share is allowed more.
constexpr qint64 allowedGrowthKiB = 320 * 1024;
#else
constexpr qint64 allowedGrowthKiB = 64 * 1024;
#endif

// Answers each request with `answerBytes` zero bytes, written as the client takes them,
// with or without a Content-Length; on a thread of its own, so it serves while the test
// waits for the program.
class GiantAnswerServer : public QObject {
public:
    explicit GiantAnswerServer(bool declaresLength)
        : _declaresLength(declaresLength) {
        _server.moveToThread(&_thread);
        _thread.start();
        QMetaObject::invokeMethod(
            &_server,
            [this] {
                _server.listen(QHostAddress::LocalHost);
                _port = _server.serverPort();
                connect(&_server, &QTcpServer::newConnection, &_server, [this] { accept(); });
            },
            Qt::BlockingQueuedConnection);
    }
    ~GiantAnswerServer() override {
        QMetaObject::invokeMethod(
            &_server, [this] { _server.close(); }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    quint16 port() const { return _port; }

private:
    void accept() {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto* request = new QByteArray;
            auto* sent = new qint64(-1);
            connect(socket, &QObject::destroyed, [request, sent] {
                delete request;
                delete sent;
            });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, sent] {
                request->append(socket->readAll().left(64 * 1024));
                if (*sent < 0 && request->contains("\r\n\r\n")) {
                    *sent = 0;
                    socket->write(
                        _declaresLength
                            ? "HTTP/1.1 200 OK\r\nContent-Type: application/cbor\r\n"
                              "Content-Length: " +
                                  QByteArray::number(answerBytes) + "\r\n\r\n"
                            : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: "
                                         "application/json\r\nConnection: close\r\n\r\n"));
                    feed(socket, sent);
                }
            });
            connect(socket, &QTcpSocket::bytesWritten, socket,
                    [this, socket, sent] { feed(socket, sent); });
        }
    }

    static void feed(QTcpSocket* socket, qint64* sent) {
        static const QByteArray chunk(256 * 1024, '\0');
        while (*sent < answerBytes && socket->bytesToWrite() < 4 * chunk.size()) {
            *sent += socket->write(chunk.constData(),
                                   std::min<qint64>(chunk.size(), answerBytes - *sent));
        }
        if (*sent >= answerBytes && socket->bytesToWrite() == 0) {
            socket->disconnectFromHost();
        }
    }

    bool _declaresLength;
    QThread _thread;
    QTcpServer _server;
    quint16 _port = 0;
};

// A port nothing listens on.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

struct DoctorRun {
    int exitCode = -1;
    QString report;
    qint64 peakKiB = 0; // the program's peak resident memory
};

} // namespace

class DoctorLargeAnswerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;

    QProcessEnvironment environment(const QString& name, const QString& value) const {
        const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(closedPort());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), _home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           _home.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           _home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           _home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("NORVANE_SETTINGS_FILE"),
                           _home.filePath(QStringLiteral("none.env")));
        environment.insert(QStringLiteral("NORVANE_STORE_KEY_BACKEND"), QStringLiteral("file"));
        environment.insert(QStringLiteral("NORVANE_TWITTER_CONSUMER_KEY"),
                           QStringLiteral("KeyLa51"));
        environment.insert(QStringLiteral("NORVANE_TWITTER_CONSUMER_SECRET"),
                           QStringLiteral("secret"));
        environment.insert(QStringLiteral("NORVANE_POSTGRES_USER"), QStringLiteral("UserLa53"));
        environment.insert(QStringLiteral("NORVANE_POSTGRES_PASSWORD"),
                           QStringLiteral("PasswordLa54"));
        environment.insert(QStringLiteral("NORVANE_POSTGRES_HOST"), QStringLiteral("127.0.0.1"));
        environment.insert(QStringLiteral("NORVANE_POSTGRES_PORT"), QString::number(closedPort()));
        environment.insert(QStringLiteral("NORVANE_IC_API_HOST"), nowhere);
        environment.insert(QStringLiteral("NORVANE_GATEWAY_URL"), u"ws://" + nowhere);
        for (const char* address : {"NORVANE_NODE_CANISTER_URL", "NORVANE_CHAIN_RPC_URL",
                                    "NORVANE_TWITTER_API_BASE_URL"}) {
            environment.insert(QString::fromLatin1(address), u"http://" + nowhere);
        }
        if (!name.isEmpty()) {
            environment.insert(name, value);
        }
        return environment;
    }

    // The program under GNU time, which reports the peak resident memory of what it ran.
    DoctorRun doctor(const QProcessEnvironment& environment) const {
        const QString peakFile = _home.filePath(QStringLiteral("peak.txt"));
        QFile::remove(peakFile);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral("/usr/bin/time"),
                      {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peakFile,
                       QStringLiteral(NORVANE_CLIENT_PROGRAM), QStringLiteral("--doctor")});
        DoctorRun run;
        if (!program.waitForFinished(300'000)) {
            program.kill();
            program.waitForFinished();
            return run;
        }
        run.exitCode = program.exitCode();
        run.report = QString::fromUtf8(program.readAllStandardOutput());
        QFile peak(peakFile);
        if (peak.open(QIODevice::ReadOnly)) {
            run.peakKiB = peak.readAll().trimmed().split('\n').constLast().toLongLong();
        }
        return run;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_home.isValid());
        if (!QFile::exists(QStringLiteral("/usr/bin/time"))) {
            QSKIP("GNU time (Debian package time) measures the peak memory");
        }
    }

    void aGiantAnswerFailsTheCheckWithinTheBound_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("declaresLength");
        QTest::addColumn<QString>("error"); // what the failing check's line says
        QTest::newRow("IC agent, length declared")
            << u"NORVANE_IC_API_HOST"_qs << QString() << true << u"longer than 4 MiB"_qs;
        QTest::newRow("IC agent, length not declared")
            << u"NORVANE_IC_API_HOST"_qs << QString() << false << u"longer than 4 MiB"_qs;
        QTest::newRow("node canister probe") << u"NORVANE_NODE_CANISTER_URL"_qs << u"http://"_qs
                                             << false << u"longer than 64 KiB"_qs;
        QTest::newRow("X API probe") << u"NORVANE_TWITTER_API_BASE_URL"_qs << u"http://"_qs << false
                                     << u"longer than 64 KiB"_qs;
        QTest::newRow("chain JSON-RPC")
            << u"NORVANE_CHAIN_RPC_URL"_qs << u"http://"_qs << false << u"longer than 4 MiB"_qs;
    }

    void aGiantAnswerFailsTheCheckWithinTheBound() {
        QFETCH(QString, setting);
        QFETCH(QString, scheme);
        QFETCH(bool, declaresLength);
        QFETCH(QString, error);
        if (_baselineKiB == 0) {
            const DoctorRun quiet = doctor(environment({}, {}));
            QVERIFY2(quiet.peakKiB > 0, qPrintable(quiet.report));
            _baselineKiB = quiet.peakKiB;
            qInfo("peak memory with no answers: %lld KiB", _baselineKiB);
        }
        GiantAnswerServer server(declaresLength);
        const DoctorRun run = doctor(
            environment(setting, scheme + QStringLiteral("127.0.0.1:%1").arg(server.port())));
        qInfo("peak memory with a 1 GiB answer: %lld KiB", run.peakKiB);
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = run.report.split(u'\n');
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&](const QString& line) {
                                 return line.startsWith(u"FAIL ") && line.contains(error);
                             }),
                 qPrintable(run.report));
        QVERIFY(run.peakKiB > 0);
        QVERIFY2(run.peakKiB - _baselineKiB < allowedGrowthKiB,
                 qPrintable(QStringLiteral("%1 KiB above %2 KiB")
                                .arg(run.peakKiB - _baselineKiB)
                                .arg(_baselineKiB)));
    }

private:
    qint64 _baselineKiB = 0;
};

QTEST_GUILESS_MAIN(DoctorLargeAnswerTest)
#include "doctor_large_answer_test.moc"
