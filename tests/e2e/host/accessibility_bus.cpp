#include "accessibility_bus.h"

#include "x_session.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

constexpr int startLimitMs = 30000;
constexpr int readLimitMs = 60000;

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

AccessibilityBus::~AccessibilityBus() {
    stop(_launcher);
    stop(_bus);
}

QString AccessibilityBus::start(const QString& display) {
    if (!_folder.isValid()) {
        return QStringLiteral("no folder for the bus");
    }
    _display = display;
    endWithTheTest(_bus);
    _bus.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--address=unix:path=") + _folder.filePath(QStringLiteral("bus")),
                QStringLiteral("--print-address=1")});
    if (!_bus.waitForStarted(startLimitMs)) {
        return QStringLiteral("dbus-daemon did not start: ") + _bus.errorString();
    }
    const QDeadlineTimer deadline(startLimitMs);
    while (!_bus.canReadLine() && !deadline.hasExpired() && _bus.state() == QProcess::Running) {
        _bus.waitForReadyRead(500);
    }
    _address = QString::fromUtf8(_bus.readLine()).trimmed();
    if (_address.isEmpty()) {
        return QStringLiteral("dbus-daemon gave no address");
    }
    QProcessEnvironment environment = clientEnvironment();
    environment.insert(QStringLiteral("HOME"), _folder.path());
    _launcher.setProcessEnvironment(environment);
    endWithTheTest(_launcher);
    _launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                    {QStringLiteral("--launch-immediately")});
    if (!_launcher.waitForStarted(startLimitMs)) {
        return QStringLiteral("at-spi-bus-launcher did not start: ") + _launcher.errorString();
    }
    return {};
}

QProcessEnvironment AccessibilityBus::clientEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
    environment.insert(QStringLiteral("DISPLAY"), _display);
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

QList<AccessibilityBus::Object> AccessibilityBus::objects(qint64 pid) const {
    QProcess reader;
    reader.setProcessEnvironment(clientEnvironment());
    endWithTheTest(reader);
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(NORVANE_ACCESSIBLE_OBJECTS_SCRIPT), QString::number(pid)});
    if (!reader.waitForFinished(readLimitMs)) {
        reader.kill();
        reader.waitForFinished(5000);
        return {};
    }
    QList<Object> objects;
    for (const QString& line : QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 4) {
            continue;
        }
        Object object{fields.at(0), fields.at(1), fields.at(2), {}};
        const QStringList box = fields.at(3).split(u' ');
        if (box.size() == 4) {
            object.box =
                QRect(box.at(0).toInt(), box.at(1).toInt(), box.at(2).toInt(), box.at(3).toInt());
        }
        objects.append(object);
    }
    return objects;
}

QList<AccessibilityBus::Object> AccessibilityBus::named(qint64 pid, const QString& name) const {
    QList<Object> found;
    for (const Object& object : objects(pid)) {
        if (object.name == name) {
            found.append(object);
        }
    }
    return found;
}
