#pragma once

#include <QJsonDocument>
#include <QString>
#include <QStringList>

// Runs a script of tests/oracles with node and returns its JSON output; a failure to
// run or to parse is reported through QTest and gives a null document.
QJsonDocument runOracle(const QString& script, const QStringList& arguments = {});

QString sourcePath(const QString& relative);
