#include "client_command.h"

#include "client_program.h"
#include "x_session.h"

#include <QFile>
#include <QProcess>

CommandRun runClientCommand(const QProcessEnvironment& environment, const QStringList& arguments,
                            int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    endWithTheTest(process);
    process.start(clientProgram(), arguments);
    CommandRun result;
    if (!process.waitForStarted(30000) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QProcessEnvironment withoutDisplay(QProcessEnvironment environment,
                                   const QProcessEnvironment& extra, Platform platform) {
    for (const QString& key : extra.keys()) {
        environment.insert(key, extra.value(key));
    }
    environment.remove(QStringLiteral("DISPLAY"));
    if (platform == Platform::Removed) {
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    return environment;
}

bool hasEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && (line.mid(nameEnd + 2, 1) == "Z" || line.mid(nameEnd + 2, 1) == "X");
}
