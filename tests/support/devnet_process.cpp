/*
 * Runs the devnet as a node child process and learns from the files it writes where its pieces
 * listen and which secrets it made. Settings and seed files come first, then start(), which fills
 * _listen from devnet.json. url() looks addresses up there, and speedTestServersUrl(),
 * clientEnvironment() and fault() build on url(). Before a successful start these lookups find
 * nothing; after stop() the last addresses stay in place.
 */
#include "devnet_process.h"

#include "core/env/env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace norvane::test {

QString sourceDir() {
    return qEnvironmentVariable("NORVANE_SOURCE_DIR");
}

DevnetProcess::DevnetProcess(QStringList pieces)
    : _pieces(std::move(pieces)) {}

// Stops the process before the members are destroyed, so that it can shut down while its state
// folder still exists.
DevnetProcess::~DevnetProcess() {
    stop();
}

void DevnetProcess::seedStateFile(const QString& relativePath, const QByteArray& content) {
    // Marks the folder as devnet state; written once, so seeding a second file leaves the marker
    // alone.
    QFile marker(_state.path() + u"/.devnet-state");
    if (!marker.exists() && marker.open(QIODevice::WriteOnly)) {
        marker.write("state folder of the norvane devnet\n");
        marker.close();
    }
    const QString path = _state.path() + u'/' + relativePath;
    // Opening a file does not create its folders: for a/b.json the folder a has to be made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
    }
}

// Takes effect at the next start(), where the environment is built; a second value for the same
// name replaces the first.
void DevnetProcess::setSetting(const QString& name, const QString& value) {
    _settings.insert(name, value);
}

QString DevnetProcess::start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEVNET_STATE_DIR"), _state.path());
    env.insert(QStringLiteral("DEVNET_PIECES"), _pieces.join(u','));
    for (const char* port : {"DEVNET_X_PORT", "DEVNET_SPEEDTEST_PORT",
                             "DEVNET_SPEEDTEST_SERVER1_PORT", "DEVNET_SPEEDTEST_SERVER2_PORT",
                             "DEVNET_FAULTS_PORT", "DEVNET_REPLICA_PORT", "DEVNET_NODE_HTTP_PORT",
                             "DEVNET_GATEWAY_PORT", "DEVNET_POSTGRES_PORT", "DEVNET_ANVIL_PORT"}) {
        // Port 0 lets the system pick a free port, so devnets running side by side do not collide.
        // The chosen ports come back through devnet.json.
        env.insert(QString::fromLatin1(port), QStringLiteral("0"));
    }
    // Applied after the defaults, so a setting such as DEVNET_X_PORT=8080 replaces the 0 from
    // above.
    for (auto setting = _settings.cbegin(); setting != _settings.cend(); ++setting) {
        env.insert(setting.key(), setting.value());
    }
    _process.setProcessEnvironment(env);
    _process.setWorkingDirectory(sourceDir() + u"/devnet");
    // Keeps error output out of the text searched for the ready line, and available for the
    // failure message.
    _process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
    // A test that crashes must not leave its devnet running.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    _process.start(QStringLiteral("node"),
                   {sourceDir() + u"/devnet/bin/devnet.js", QStringLiteral("start")});
    if (!_process.waitForStarted(10000)) {
        return u"node did not start: " + _process.errorString();
    }
    QByteArray output;
    // One limit of 90 seconds for the whole startup, not for each read.
    const QDeadlineTimer deadline(90000);
    // The output is accumulated because the ready line may arrive split over two reads.
    while (!output.contains("devnet ready")) {
        // Ends the wait early when the process has exited. After a timeout the process is still
        // running, until stop() or the destructor ends it.
        if (_process.state() != QProcess::Running || deadline.hasExpired()) {
            return u"the devnet did not start: " + QString::fromUtf8(output) +
                   QString::fromUtf8(_process.readAllStandardError());
        }
        // The short wait brings the loop back to the state and deadline checks even when the
        // devnet prints nothing.
        _process.waitForReadyRead(200);
        output += _process.readAllStandardOutput();
    }
    // Read once, without waiting, so the devnet must have written it before it prints the ready
    // line.
    QFile runtime(_state.path() + u"/devnet.json");
    if (!runtime.open(QIODevice::ReadOnly)) {
        return QStringLiteral("devnet.json is missing");
    }
    // The expected shape is pieces, then piece name, then label, then address. Content that does
    // not parse leaves _listen empty.
    _listen = QJsonDocument::fromJson(runtime.readAll()).object().value(u"pieces").toObject();
    return {};
}

void DevnetProcess::stop() {
    if (_process.state() == QProcess::NotRunning) {
        return;
    }
    // Asks for an orderly exit first and gives it 30 seconds, then kills the process.
    _process.terminate();
    if (!_process.waitForFinished(30000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

// An unknown piece or label gives an empty string, which callers use to tell that a piece is not
// running.
QString DevnetProcess::url(const QString& piece, const QString& label) const {
    return _listen.value(piece).toObject().value(label).toString();
}

// Reads NAME=value lines and splits at the first equals sign, so A=b=c gives A the value b=c.
// Without a readable file the map is empty.
QMap<QString, QString> DevnetProcess::clientSecrets() const {
    QMap<QString, QString> secrets;
    QFile file(_state.path() + u"/client-secrets.env");
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            // Skips lines without an equals sign (-1) and lines with nothing before it (0).
            if (equals > 0) {
                secrets.insert(QString::fromUtf8(line.left(equals).trimmed()),
                               QString::fromUtf8(line.mid(equals + 1).trimmed()));
            }
        }
    }
    return secrets;
}

QString DevnetProcess::speedTestServersUrl() const {
    const QUrl list(url(QStringLiteral("speedtest"), QStringLiteral("speed-test list")));
    QUrl servers(AppEnv::deployment().speedTestServersUrl());
    servers.setHost(list.host());
    servers.setPort(list.port());
    return servers.toString();
}

// Starts from an empty environment, not the system's, so a caller that needs PATH or HOME has to
// add them. Addresses go in after the secrets and replace a secret of the same name.
QProcessEnvironment DevnetProcess::clientEnvironment() const {
    QProcessEnvironment environment;
    const auto insert = [&environment](const QString& name, const QString& value) {
        if (!value.isEmpty()) {
            environment.insert(name, value);
        }
    };
    const QMap<QString, QString> secrets = clientSecrets();
    for (auto secret = secrets.cbegin(); secret != secrets.cend(); ++secret) {
        insert(secret.key(), secret.value());
    }
    insert(QStringLiteral("NORVANE_GATEWAY_URL"),
           url(QStringLiteral("gateway"), QStringLiteral("gateway")));
    insert(QStringLiteral("NORVANE_IC_API_HOST"),
           QUrl(url(QStringLiteral("replica"), QStringLiteral("replica"))).authority());
    insert(QStringLiteral("NORVANE_NODE_CANISTER_URL"),
           url(QStringLiteral("replica"), QStringLiteral("node canister HTTP")));
    // speedTestServersUrl() starts from the deployment's address and so is not empty when the
    // piece is absent; the piece itself has to be checked.
    if (!url(QStringLiteral("speedtest"), QStringLiteral("speed-test list")).isEmpty()) {
        insert(QStringLiteral("NORVANE_SPEED_TEST_SERVERS_URL"), speedTestServersUrl());
    }
    insert(QStringLiteral("NORVANE_CHAIN_RPC_URL"),
           url(QStringLiteral("evm"), QStringLiteral("EVM chain (anvil)")));
    insert(QStringLiteral("NORVANE_TWITTER_API_BASE_URL"),
           url(QStringLiteral("x"), QStringLiteral("X API and pages")));
    const QUrl postgres(url(QStringLiteral("postgres"), QStringLiteral("postgres")));
    if (!postgres.isEmpty()) {
        insert(QStringLiteral("NORVANE_POSTGRES_HOST"), postgres.host());
        insert(QStringLiteral("NORVANE_POSTGRES_PORT"), QString::number(postgres.port()));
    }
    return environment;
}

QByteArray DevnetProcess::fault(const QString& name, const QJsonObject& command) const {
    QNetworkAccessManager manager;
    QNetworkRequest request(
        QUrl(url(QStringLiteral("faults"), QStringLiteral("fault switch")) + u"/faults/" + name));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply =
        manager.post(request, QJsonDocument(command).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait to 10 seconds; after that the body is whatever has arrived, possibly
    // nothing.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

QString DevnetProcess::runNode(const QString& script, const QStringList& arguments,
                               QString* error) {
    QProcess process;
    process.setWorkingDirectory(sourceDir() + u"/devnet");
    process.start(QStringLiteral("node"), QStringList{script} + arguments);
    // A timeout or a nonzero exit code counts as failure. The error text is written only then and
    // is left untouched on success.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        if (error) {
            *error = QString::fromUtf8(process.readAllStandardError());
        }
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace norvane::test
