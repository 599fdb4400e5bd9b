// The node controller's scraping side: accepting a task and delivering its result.
#include "feature/home/presentation/cubit/home_cubit.h"

#include "core/async/detached.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/network/web_socket_connection.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"
#include "feature/home/presentation/scraping/scrape_worker.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringBuilder>

namespace norvane {

namespace {

// Stamps the event with the moment of its creation, in UTC. An event that is prepared early and
// reported later needs a new time, as announceResult does.
TaskEvent taskEvent(quint64 task, TaskEvent::Stage stage) {
    TaskEvent event;
    event.task = task;
    event.stage = stage;
    event.at = QDateTime::currentDateTimeUtc();
    return event;
}

// Sends the result message on the connection, which it keeps until the send is over; the
// failure's text when it failed.
QCoro::Task<std::optional<QString>> sendAnnouncement(std::shared_ptr<WebSocketConnection> rpc,
                                                     QString fileId,
                                                     std::optional<ic::BigInt> nodeClientId) {
    std::optional<QString> failure;
    try {
        auto sending = rpc->sendMakeMessage(fileId, QStringLiteral("TWITTER_SCRAPE_RESULT"),
                                            nodeClientId, true);
        co_await sending;
    } catch (...) {
        // Whatever was thrown becomes a return value, so announceResult can turn it into a task
        // event without a try block of its own.
        failure = errorText(std::current_exception());
        Log::error(QStringLiteral("uploadFile Error: ") % *failure);
    }
    co_return failure;
}

} // namespace

void HomeCubit::report(TaskEvent event) {
    Q_EMIT taskProgress(event);
}

// Accepts or drops a task. The number is taken before the checks, so a dropped task also has its
// own number and shows up as "received" followed by "dropped".
QCoro::Task<void> HomeCubit::startScraping(QString type, QString url) {
    const quint64 task = ++_tasksReceived;
    TaskEvent received = taskEvent(task, TaskEvent::Stage::received);
    received.kind = type;
    received.url = url;
    report(std::move(received));
    // Without a gate the reason is empty, which counts as not paused.
    const QString paused = _scrapingGate ? _scrapingGate->pauseReason() : QString();
    if (!paused.isEmpty()) {
        TaskEvent dropped = taskEvent(task, TaskEvent::Stage::dropped);
        dropped.reason = paused;
        report(std::move(dropped));
        co_return;
    }
    if (state().isScraping) {
        TaskEvent dropped = taskEvent(task, TaskEvent::Stage::dropped);
        dropped.reason = QStringLiteral("another task was running");
        report(std::move(dropped));
        co_return;
    }
    // The flag is set before the task starts, with no await since the check above, so a second
    // task arriving right after is dropped. The start time is what updateUserBalance later logs
    // the duration from.
    publish(
        state().copyWith({.isScraping = true, .startScrapingTime = QDateTime::currentDateTime()}));
    startDetached(runScrapeTask(task, std::move(type), std::move(url)));
}

QCoro::Task<void> HomeCubit::runScrapeTask(quint64 task, QString type, QString url) {
    // One worker per task: a task still running after the node was switched off (and a
    // newer one accepted) reports its own result, never the newer one's.
    QElapsedTimer scraping;
    scraping.start();
    // The callbacks may run after the controller is destroyed; the QPointer is null by then, so
    // they do nothing. The timer is captured by value, and each copy keeps the same starting
    // point.
    const QPointer<HomeCubit> self(this);
    ScrapeWorker worker(
        [self, task, scraping](const QString& result, const QString& contentType) {
            if (self) {
                startDetached(self->deliverResult(task, result, contentType, scraping.elapsed()));
            }
        },
        [self, task, scraping](const QString& reason) {
            if (!self) {
                return;
            }
            // No deliverResult follows an abandoned task, so the scraping flag has to be cleared
            // here or every later task would be dropped.
            TaskEvent abandoned = taskEvent(task, TaskEvent::Stage::abandoned);
            abandoned.reason = reason;
            abandoned.scrapeMs = scraping.elapsed();
            self->report(std::move(abandoned));
            self->publish(self->state().copyWith({.isScraping = false}));
        },
        _timings.scraping);
    // Passes the block on to the gate that startScraping asks for a pause reason before it accepts
    // the next task.
    connect(&worker, &ScrapeWorker::blockedByX, this, [self](XPageState blocked) {
        if (self && self->_scrapingGate) {
            self->_scrapingGate->pageBlocked(blocked);
        }
    });
    // The worker lives in this coroutine's frame, so the await keeps it alive until its run is
    // over.
    auto running = worker.scrapper(std::move(type), std::move(url));
    co_await running;
}

// Delivers a result outside the numbered tasks: its events carry task 0 and no scraping time.
QCoro::Task<void> HomeCubit::sendTwitterMessage(QString result, QString contentType) {
    auto delivering = deliverResult(0, std::move(result), std::move(contentType), std::nullopt);
    co_await delivering;
}

// Uploads the result first, then announces the stored file on the RPC connection. Each path ends
// in one event, either "uploadFailed" from here or the outcome announceResult reports.
QCoro::Task<void> HomeCubit::deliverResult(quint64 task, QString result, QString contentType,
                                           std::optional<qint64> scrapeMs) {
    // The agent is copied out before the upload suspends, so a change of the app state meanwhile
    // cannot release it.
    const auto& iid = _appCubit->state().iid;
    std::shared_ptr<ic::Agent> agent = iid ? iid->agent : nullptr;
    // Counted in UTF-8 bytes, not characters: "é" counts as 2.
    const qint64 resultBytes = result.toUtf8().size();
    const auto failed = [&](const QString& reason, const QString& fileId) {
        TaskEvent event = taskEvent(task, TaskEvent::Stage::uploadFailed);
        event.reason = reason;
        event.fileId = fileId;
        event.resultBytes = resultBytes;
        event.scrapeMs = scrapeMs;
        report(std::move(event));
    };
    try {
        auto uploading =
            _waits.wait(_internetIdentityService->uploadFile(agent, contentType, result));
        const QString fileId = co_await uploading;
        // The text and its task number are set together with no await between them, because
        // updateUserBalance reads them as a pair when the reward arrives.
        publish(state().copyWith({.scrapData = result}));
        _resultTask = task;
        // Read after the upload, since setOff may have dropped the connection meanwhile. The file
        // is then stored but not announced, and the failure event still carries its id.
        const Connection rpc = state().rpcWebsocket;
        if (fileId.isEmpty()) {
            failed(agent ? QStringLiteral("the storage canister did not store the result")
                         : QStringLiteral("no signed-in identity"),
                   {});
        } else if (!rpc) {
            failed(QStringLiteral("stored, but not announced: the node was switched off"), fileId);
        } else {
            // Prepared here but not reported yet: announceResult sends it once the outcome of the
            // announcement is known.
            TaskEvent delivered = taskEvent(task, TaskEvent::Stage::delivered);
            delivered.fileId = fileId;
            delivered.resultBytes = resultBytes;
            delivered.scrapeMs = scrapeMs;
            startDetached(announceResult(rpc, fileId, std::move(delivered)));
        }
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("uploadFile Error: ") % errorText(e), errorTrace(e));
        failed(errorText(e), {});
    }
    // Reached after success and after a caught failure alike. The announcement runs detached, so
    // the next task need not wait for it.
    publish(state().copyWith({.isScraping = false}));
}

// The message goes out even without a NODE connection, then with no client id.
QCoro::Task<void> HomeCubit::announceResult(Connection rpc, QString fileId, TaskEvent delivered) {
    std::optional<ic::BigInt> nodeClientId;
    if (state().nodeWebSocket) {
        nodeClientId = state().nodeWebSocket->clientId();
    }
    auto announcing = _waits.wait(sendAnnouncement(std::move(rpc), fileId, nodeClientId));
    const std::optional<QString> failure = co_await announcing;
    if (failure) {
        // The prepared event changes from "delivered" to "uploadFailed" but keeps its file id,
        // because the file itself is stored.
        delivered.stage = TaskEvent::Stage::uploadFailed;
        delivered.reason = QStringLiteral("stored, but the announcement failed: ") % *failure;
    }
    delivered.at = QDateTime::currentDateTimeUtc();
    report(std::move(delivered));
}

} // namespace norvane
