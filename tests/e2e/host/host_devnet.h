#pragma once

#include "devnet_process.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The local network as the host tests that sign in use it.

// Every piece a signed-in node with the remote log sink talks to, and the fault switches.
QStringList wholeNodeDevnet();

// Starts `devnet` so that a new device identity gets its account on first sight and, after
// the first task, tasks come only when the test dispatches them. Empty when started, else
// what went wrong.
QString startDevnetForSignIn(norvane::test::DevnetProcess& devnet);

// A command to the gateway's fault switch; its answer.
QJsonObject gatewayCommand(const norvane::test::DevnetProcess& devnet, const QJsonObject& command);
// The gateway's connections and the results it received.
QJsonObject gatewayState(const norvane::test::DevnetProcess& devnet);
int registeredConnections(const norvane::test::DevnetProcess& devnet);
