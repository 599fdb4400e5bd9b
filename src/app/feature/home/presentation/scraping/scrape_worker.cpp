#include "feature/home/presentation/scraping/scrape_worker.h"

#include "feature/utils/desktop_webview.h"

namespace norvane {

ScrapeWorker::ScrapeWorker(Deliver deliver, Abandon abandon, ScrapeTimings timings, QObject* parent)
    : QObject(parent)
    , _deliver(std::move(deliver))
    , _abandon(std::move(abandon))
    , _timings(timings) {}

ScrapeWorker::~ScrapeWorker() = default;

QCoro::Task<void> ScrapeWorker::scrapper(QString type, QString url) {
    Q_UNUSED(type)
    Q_UNUSED(url)
    finish(std::nullopt, QString());
    co_return;
}

QCoro::Task<void> ScrapeWorker::scrapHtml(QString url) {
    Q_UNUSED(url)
    finish(std::nullopt, QString());
    co_return;
}

QCoro::Task<void> ScrapeWorker::scrapRecentPost(QString url) {
    Q_UNUSED(url)
    finish(std::nullopt, QString());
    co_return;
}

QCoro::Task<void> ScrapeWorker::scrapFollowList(QString url) {
    Q_UNUSED(url)
    finish(std::nullopt, QString());
    co_return;
}

QCoro::Task<void> ScrapeWorker::scrapPostComments(QString url) {
    Q_UNUSED(url)
    finish(std::nullopt, QString());
    co_return;
}

std::unique_ptr<DesktopWebview> ScrapeWorker::openHidden(const QString& url) {
    auto webview = createDesktopWebview(false);
    webview->launch(QUrl(url));
    return webview;
}

QCoro::Task<std::optional<QString>> ScrapeWorker::getDesktopWebview(QString url, QString script) {
    Q_UNUSED(url)
    Q_UNUSED(script)
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ScrapeWorker::getScrapData(DesktopWebview* webview) {
    Q_UNUSED(webview)
    co_return std::nullopt;
}

void ScrapeWorker::finish(const std::optional<QString>& result, const QString& contentType) {
    if (result) {
        _deliver(*result, contentType);
    } else {
        _abandon();
    }
}

} // namespace norvane
