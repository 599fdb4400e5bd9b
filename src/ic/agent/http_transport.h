#pragma once

#include "ic/agent/agent_options.h"

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace ic::detail {

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// POSTs CBOR and returns the HTTP answer, whatever its status; retries (with jittered
// exponential backoff) only answers 429 and 503. A request that gets no HTTP answer
// throws ic::Error (Transport).
QCoro::Task<HttpResponse> postCbor(QNetworkAccessManager* network, QUrl url, QByteArray body,
                                   AgentTimings timings);

// The body as text fit for an error message: printable, at most 300 characters.
QString bodyForMessage(const QByteArray& body);

// Waits `delay` scaled by a random factor between 0.8 and 1.2.
QCoro::Task<> sleepJittered(std::chrono::milliseconds delay);

} // namespace ic::detail
