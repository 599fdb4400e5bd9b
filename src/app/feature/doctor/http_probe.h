#pragma once

#include "core/async/task.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <chrono>

namespace norvane {

// What one HTTP exchange of a check brought back.
struct HttpProbeAnswer {
    int status = 0;       // 0 when no answer came
    QByteArray body;      // at most 64 KiB
    QString networkError; // empty when the server answered (with any status)
};

// One request with its own network access manager and a deadline for the whole
// exchange; never throws for network failures.
QCoro::Task<HttpProbeAnswer> httpProbe(QNetworkRequest request, QByteArray verb,
                                       std::chrono::milliseconds timeout);

} // namespace norvane
