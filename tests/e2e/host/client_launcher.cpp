#include "client_launcher.h"

#include "client_program.h"
#include "x_session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

ClientLauncher::ClientLauncher(const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS",
          "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "NORVANE_HOST_TRACE", "NORVANE_HOST_PROBE",
          "XAUTHORITY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    const QString root = _root.path();
    const auto folder = [&root](const QString& name) {
        const QString path = root + u'/' + name;
        QDir().mkpath(path);
        return path;
    };
    const QString runtime = folder(QStringLiteral("runtime"));
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("DISPLAY"), display);
    // No session bus: without an address, a client on an X display has one launched for
    // it, which outlives the test. A test that needs one gives its own.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       u"unix:path=" + root + u"/no-session-bus");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), folder(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder(QStringLiteral("state")));
    environment.insert(QStringLiteral("NORVANE_STORE_KEY_BACKEND"), QStringLiteral("file"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--disable-background-networking --disable-component-update "
                                      "--disable-sync --no-first-run"));
    _environment = environment;
}

QString ClientLauncher::runtimeFolder() const {
    return _environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
}

ClientLauncher::Client ClientLauncher::start(const QStringList& arguments,
                                             const QProcessEnvironment& extra) {
    ++_starts;
    Client client;
    client.tracePath = _root.filePath(QStringLiteral("trace-%1.txt").arg(_starts));
    client.outputPath = _root.filePath(QStringLiteral("output-%1.txt").arg(_starts));
    client.probePath = _root.filePath(QStringLiteral("probe-%1").arg(_starts));
    QProcessEnvironment environment = _environment;
    environment.insert(QStringLiteral("NORVANE_HOST_TRACE"), client.tracePath);
    environment.insert(QStringLiteral("NORVANE_HOST_PROBE"), client.probePath);
    for (const QString& key : extra.keys()) {
        environment.insert(key, extra.value(key));
    }
    client.process = std::make_unique<QProcess>();
    client.process->setProcessEnvironment(environment);
    client.process->setProcessChannelMode(QProcess::MergedChannels);
    client.process->setStandardOutputFile(client.outputPath);
    endWithTheTest(*client.process);
    client.process->start(clientProgram(), arguments);
    client.process->waitForStarted(30000);
    return client;
}

QStringList ClientLauncher::traceLines(const QString& tracePath) {
    QFile file(tracePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString ClientLauncher::waitForTrace(const QString& tracePath,
                                     const std::function<bool(const QString&)>& wanted,
                                     int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const QString& line : traceLines(tracePath)) {
            if (wanted(line)) {
                return line;
            }
        }
        if (deadline.hasExpired()) {
            return {};
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
}

QString ClientLauncher::waitUntilShown(const QString& tracePath, int timeoutMs) {
    return waitForTrace(
        tracePath, [](const QString& line) { return line.startsWith(u"shown "); }, timeoutMs);
}

void ClientLauncher::stop(Client& client) {
    if (!client.process) {
        return;
    }
    client.process->kill();
    client.process->waitForFinished(30000);
    if (QTest::currentTestFailed()) {
        for (const QString& line : output(client).split(u'\n')) {
            qInfo("%s", qPrintable(line));
        }
    }
}

QString ClientLauncher::output(const Client& client) {
    QFile file(client.outputPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString ClientLauncher::digest(const QString& link) {
    return QString::fromLatin1(
        QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha256).toHex());
}

quint64 ClientLauncher::windowId(const QString& tracePath) {
    for (const QString& line : traceLines(tracePath)) {
        if (line.startsWith(u"window ")) {
            return line.mid(7).toULongLong();
        }
    }
    return 0;
}
