// The node controller's scraping side: accepting a task and delivering its result.
#include "feature/home/presentation/cubit/home_cubit.h"

#include "core/async/detached.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/network/web_socket_connection.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"
#include "feature/home/presentation/scraping/scrape_worker.h"

#include <QStringBuilder>

namespace norvane {

QCoro::Task<void> HomeCubit::startScraping(QString type, QString url) {
    if (state().isScraping) {
        co_return;
    }
    publish(
        state().copyWith({.isScraping = true, .startScrapingTime = QDateTime::currentDateTime()}));
    startDetached(_scrapeWorker->scrapper(std::move(type), std::move(url)));
}

void HomeCubit::deliverScrapeResult(const QString& result, const QString& contentType) {
    startDetached(sendTwitterMessage(result, contentType));
}

void HomeCubit::scrapeAbandoned() {
    publish(state().copyWith({.isScraping = false}));
}

QCoro::Task<void> HomeCubit::sendTwitterMessage(QString result, QString contentType) {
    const auto& iid = _appCubit->state().iid;
    std::shared_ptr<ic::Agent> agent = iid ? iid->agent : nullptr;
    try {
        const QString fileId =
            co_await _internetIdentityService->uploadFile(agent, contentType, result);
        publish(state().copyWith({.scrapData = result}));
        const Connection rpc = state().rpcWebsocket;
        if (!fileId.isEmpty() && rpc) {
            std::optional<ic::BigInt> nodeClientId;
            if (state().nodeWebSocket) {
                nodeClientId = state().nodeWebSocket->clientId();
            }
            startDetached(rpc->sendMakeMessage(fileId, QStringLiteral("TWITTER_SCRAPE_RESULT"),
                                               nodeClientId, true),
                          [](std::exception_ptr error) {
                              Log::error(QStringLiteral("uploadFile Error: ") % errorText(error));
                          });
        }
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("uploadFile Error: ") % errorText(e), errorTrace(e));
    }
    publish(state().copyWith({.isScraping = false}));
}

} // namespace norvane
