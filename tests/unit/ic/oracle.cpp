#include "oracle.h"

#include <QProcess>
#include <QtTest>

QString sourcePath(const QString& relative) {
    return qEnvironmentVariable("NORVANE_SOURCE_DIR") + u'/' + relative;
}

QJsonDocument runOracle(const QString& script, const QStringList& arguments) {
    QProcess node;
    node.setWorkingDirectory(sourcePath(QStringLiteral("tests/oracles")));
    node.start(QStringLiteral("node"), QStringList{script} + arguments);
    if (!node.waitForFinished(60000) || node.exitStatus() != QProcess::NormalExit ||
        node.exitCode() != 0) {
        qWarning().noquote() << "oracle" << script << "failed:" << node.errorString()
                             << node.readAllStandardError();
        return {};
    }
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(node.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "oracle" << script << "printed no JSON:" << error.errorString();
    }
    return document;
}
