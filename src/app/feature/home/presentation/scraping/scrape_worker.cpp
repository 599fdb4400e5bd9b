#include "feature/home/presentation/scraping/scrape_worker.h"

#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/home/presentation/scraping/page_script.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/scraper_utils.h"

#include <QCoroTimer>
#include <QStringBuilder>
#include <QUrl>

namespace norvane {

namespace {

// Closes the web view of an operation on every way out.
struct OpenWebview {
    std::unique_ptr<DesktopWebview> view;

    explicit OpenWebview(std::unique_ptr<DesktopWebview> opened)
        : view(std::move(opened)) {}
    OpenWebview(const OpenWebview&) = delete;
    OpenWebview& operator=(const OpenWebview&) = delete;
    ~OpenWebview() {
        if (view) {
            view->close();
        }
    }
    DesktopWebview* operator->() const { return view.get(); }
};

// Task addresses come from the network: only web pages are opened, never local files
// or other schemes.
QUrl webPageAddress(const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != u"https" && scheme != u"http")) {
        throw NorvaneError(QStringLiteral("Not a web page address: ") % url.left(200));
    }
    return address;
}

void throwIfNotLoaded(DesktopWebview* webview, const QUrl& address) {
    if (webview->loadFailed()) {
        throw NorvaneError(QStringLiteral("The page did not load: ") % address.toString());
    }
}

void logFailure(const QString& prefix, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::error(prefix % errorText(e), errorTrace(e));
    } catch (...) {
        Log::error(prefix % errorText(error), currentStackTrace());
    }
}

} // namespace

ScrapeWorker::ScrapeWorker(Deliver deliver, Abandon abandon, ScrapeTimings timings, QObject* parent)
    : QObject(parent)
    , _deliver(std::move(deliver))
    , _abandon(std::move(abandon))
    , _timings(timings) {}

ScrapeWorker::~ScrapeWorker() = default;

QCoro::Task<void> ScrapeWorker::scrapper(QString type, QString url) {
    if (type == u"TWITTER_POST") {
        co_await scrapPostComments(std::move(url));
    } else if (type == u"TWITTER_PROFILE") {
        co_await scrapRecentPost(std::move(url));
    } else if (type == u"TWITTER_FOLLOW_LIST") {
        co_await scrapFollowList(std::move(url));
    } else {
        co_await scrapHtml(std::move(url));
    }
}

QCoro::Task<void> ScrapeWorker::scrapHtml(QString url) {
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        const QUrl address = webPageAddress(url);
        OpenWebview webview(openHidden(address));
        auto loading = QCoro::sleepFor(_timings.afterLoad);
        co_await loading;
        throwIfNotLoaded(webview.view.get(), address);
        auto reading = webview->evaluate(QStringLiteral("document.documentElement.outerHTML"));
        const std::optional<QString> html = co_await reading;
        if (html) {
            result = cleanHtml(*html);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(QStringLiteral("Failed to Scrap HTML "), failure);
        result.reset();
    }
    finish(result, QStringLiteral("plain/text"));
}

QCoro::Task<void> ScrapeWorker::scrapRecentPost(QString url) {
    std::optional<QString> result;
    try {
        auto collecting = getDesktopWebview(std::move(url), pageScript(PageScriptVariant::profile));
        result = co_await collecting;
    } catch (...) {
        logFailure(QStringLiteral("Failed to Scrap Recent Post "), std::current_exception());
        result.reset();
    }
    finish(result, QStringLiteral("application/json"));
}

QCoro::Task<void> ScrapeWorker::scrapFollowList(QString url) {
    std::optional<QString> result;
    try {
        auto collecting =
            getDesktopWebview(std::move(url), pageScript(PageScriptVariant::followList));
        result = co_await collecting;
    } catch (...) {
        logFailure(QStringLiteral("Failed to Scrap Follow List "), std::current_exception());
        result.reset();
    }
    finish(result, QStringLiteral("application/json"));
}

QCoro::Task<void> ScrapeWorker::scrapPostComments(QString url) {
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        const QString script = pageScript(PageScriptVariant::post);
        const QUrl address = webPageAddress(url);
        OpenWebview webview(openHidden(address));
        auto loading = QCoro::sleepFor(_timings.afterLoadPost);
        co_await loading;
        throwIfNotLoaded(webview.view.get(), address);
        auto opening = webview->evaluate(script);
        co_await opening;
        auto revealing = QCoro::sleepFor(_timings.hiddenReplies);
        co_await revealing;
        auto collecting = webview->evaluate(QStringLiteral("getComments();"));
        co_await collecting;
        auto reading = getScrapData(webview.view.get());
        result = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(QStringLiteral("Failed to Scrap Post Comments "), failure);
        result.reset();
    }
    finish(result, QStringLiteral("application/json"));
}

std::unique_ptr<DesktopWebview> ScrapeWorker::openHidden(const QUrl& address) {
    auto webview = createDesktopWebview(false);
    webview->launch(address);
    return webview;
}

QCoro::Task<std::optional<QString>> ScrapeWorker::getDesktopWebview(QString url, QString script) {
    const QUrl address = webPageAddress(url);
    OpenWebview webview(openHidden(address));
    auto loading = QCoro::sleepFor(_timings.afterLoad);
    co_await loading;
    throwIfNotLoaded(webview.view.get(), address);
    // The collectors go on running in the page after the evaluation returns.
    auto starting = webview->evaluate(std::move(script));
    co_await starting;
    auto reading = getScrapData(webview.view.get());
    std::optional<QString> result = co_await reading;
    co_return result;
}

QCoro::Task<std::optional<QString>> ScrapeWorker::getScrapData(DesktopWebview* webview) {
    std::optional<QString> value;
    for (int read = 0; read < _timings.pollReads; ++read) {
        // An unset or null result reads as the text null.
        auto reading = webview->evaluateJson(QStringLiteral("window.scrapedPosts"));
        value = co_await reading;
        if (value && !value->isEmpty() && *value != u"null") {
            break;
        }
        auto pause = QCoro::sleepFor(_timings.pollInterval);
        co_await pause;
    }
    if (value && !value->isEmpty()) {
        co_return value;
    }
    co_return std::nullopt;
}

void ScrapeWorker::finish(const std::optional<QString>& result, const QString& contentType) {
    try {
        if (result) {
            _deliver(*result, contentType);
        } else {
            _abandon();
        }
    } catch (...) {
        logFailure(QStringLiteral("Failed to hand over the scraping result "),
                   std::current_exception());
    }
}

} // namespace norvane
