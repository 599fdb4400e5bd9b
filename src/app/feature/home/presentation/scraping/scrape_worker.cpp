#include "feature/home/presentation/scraping/scrape_worker.h"

#include "core/async/detached.h"
#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/app/services/file_content_encoding.h"
#include "feature/home/presentation/scraping/page_script.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/scraper_utils.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"

#include <QCoroTimer>
#include <QStringBuilder>
#include <QUrl>
#include <QWebEnginePage>
#include <utility>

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

// Longest address quoted in an error line.
constexpr int quotedAddressLength = 500;

// Task addresses come from the network. They are read as a browser reads what it is
// given (surrounding white space dropped, stray characters encoded), but only web
// pages are opened, never local files or other schemes.
QUrl webPageAddress(const QString& url) {
    const QUrl address(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != u"https" && scheme != u"http")) {
        throw NorvaneError(QStringLiteral("Not a web page address: ") % url.left(200));
    }
    return address;
}

// Longest wait for the addresses of a task's host.
constexpr std::chrono::milliseconds addressLookupDeadline{10000};
// How many hosts not looked up before a task's page may be sent on to, one after another.
constexpr int maxVettedRedirects = 10;

QString durationText(std::chrono::milliseconds duration) {
    return duration.count() % 1000 == 0
               ? QString::number(duration.count() / 1000) % QStringLiteral(" s")
               : QString::number(duration.count()) % QStringLiteral(" ms");
}

std::chrono::milliseconds remainingTime(const QDeadlineTimer& deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline.remainingTimeAsDuration());
}

bool exceedsUploadLimit(const QString& result) {
    // Every character takes at least one byte, so a longer text need not be encoded.
    return result.size() > maxResultContentBytes ||
           encodeFileContent(result).size() > maxResultContentBytes;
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
    _taskKind = type;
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
        beginOperation(QStringLiteral("HTML"), url);
        const QUrl address = webPageAddress(url);
        auto opening = openHidden(address);
        OpenWebview webview(co_await opening);
        auto loading = pause(_timings.afterLoad);
        co_await loading;
        throwIfNotLoaded(webview.view.get(), address);
        auto checking = checkXPage(webview.view.get());
        co_await checking;
        auto reading =
            evaluate(webview.view.get(), QStringLiteral("document.documentElement.outerHTML"));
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
    finish(result, QStringLiteral("plain/text"), failure ? errorText(failure) : QString());
}

QCoro::Task<void> ScrapeWorker::scrapRecentPost(QString url) {
    std::optional<QString> result;
    QString failure;
    try {
        beginOperation(QStringLiteral("TWITTER_PROFILE"), url);
        auto collecting = getDesktopWebview(std::move(url), pageScript(PageScriptVariant::profile));
        result = co_await collecting;
    } catch (...) {
        logFailure(QStringLiteral("Failed to Scrap Recent Post "), std::current_exception());
        failure = errorText(std::current_exception());
        result.reset();
    }
    finish(result, QStringLiteral("application/json"), failure);
}

QCoro::Task<void> ScrapeWorker::scrapFollowList(QString url) {
    std::optional<QString> result;
    QString failure;
    try {
        beginOperation(QStringLiteral("TWITTER_FOLLOW_LIST"), url);
        auto collecting =
            getDesktopWebview(std::move(url), pageScript(PageScriptVariant::followList));
        result = co_await collecting;
    } catch (...) {
        logFailure(QStringLiteral("Failed to Scrap Follow List "), std::current_exception());
        failure = errorText(std::current_exception());
        result.reset();
    }
    finish(result, QStringLiteral("application/json"), failure);
}

QCoro::Task<void> ScrapeWorker::scrapPostComments(QString url) {
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        beginOperation(QStringLiteral("TWITTER_POST"), url);
        const QString script = pageScript(PageScriptVariant::post);
        const QUrl address = webPageAddress(url);
        auto vetting = openHidden(address);
        OpenWebview webview(co_await vetting);
        auto loading = pause(_timings.afterLoadPost);
        co_await loading;
        throwIfNotLoaded(webview.view.get(), address);
        auto checking = checkXPage(webview.view.get());
        co_await checking;
        auto opening = evaluate(webview.view.get(), script);
        co_await opening;
        auto revealing = pause(_timings.hiddenReplies);
        co_await revealing;
        auto collecting = evaluate(webview.view.get(), QStringLiteral("getComments();"));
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
    finish(result, QStringLiteral("application/json"), failure ? errorText(failure) : QString());
}

void ScrapeWorker::beginOperation(const QString& kind, const QString& url) {
    if (_taskKind.isEmpty()) {
        _taskKind = kind;
    }
    _taskUrl = url;
    _operationDeadline.setRemainingTime(_timings.operationDeadline);
}

NorvaneError ScrapeWorker::abandonment(const QString& reason) const {
    return NorvaneError(_taskKind % QStringLiteral(" task for ") %
                        _taskUrl.left(quotedAddressLength) % QStringLiteral(" abandoned: ") %
                        reason);
}

QCoro::Task<void> ScrapeWorker::pause(std::chrono::milliseconds duration) {
    const auto remaining = remainingTime(_operationDeadline);
    if (remaining <= duration) {
        auto waiting = QCoro::sleepFor(std::max(remaining, std::chrono::milliseconds(0)));
        co_await waiting;
        throw abandonment(QStringLiteral("it ran past its deadline of ") %
                          durationText(_timings.operationDeadline));
    }
    auto waiting = QCoro::sleepFor(duration);
    co_await waiting;
}

QCoro::Task<std::optional<QString>> ScrapeWorker::evaluate(DesktopWebview* webview, QString script,
                                                           bool asJson) {
    const auto remaining = remainingTime(_operationDeadline);
    const QString pastDeadline =
        QStringLiteral("it ran past its deadline of ") % durationText(_timings.operationDeadline);
    if (remaining <= std::chrono::milliseconds(0)) {
        throw abandonment(pastDeadline);
    }
    const bool boundByOperation = remaining < _timings.evaluationDeadline;
    const auto deadline = std::min(remaining, _timings.evaluationDeadline);
    std::optional<QString> value;
    try {
        auto running = asJson ? webview->evaluateJson(std::move(script), deadline)
                              : webview->evaluate(std::move(script), deadline);
        value = co_await running;
    } catch (const PageNotAnswering&) {
        throw abandonment(boundByOperation
                              ? pastDeadline
                              : QStringLiteral("the page's script did not answer within ") %
                                    durationText(_timings.evaluationDeadline));
    }
    co_return value;
}

QCoro::Task<std::unique_ptr<DesktopWebview>> ScrapeWorker::openHidden(QUrl address) {
    _refusedAddress.clear();
    _vettedRedirects = 0;
    try {
        auto vetting = WebViewProfile::fence()->vet(
            address, std::min(addressLookupDeadline, std::max(remainingTime(_operationDeadline),
                                                              std::chrono::milliseconds(0))));
        co_await vetting;
    } catch (const AddressNotAllowed& refused) {
        throw abandonment(refused.message());
    }
    const bool onX = isXSiteAddress(address, QUrl(appEnv().twitterApiBaseUrl()));
    auto webview =
        createDesktopWebview(false, onX ? WebViewProfile::shared() : WebViewProfile::apart());
    fenceNavigation(webview.get());
    webview->launch(address);
    co_return webview;
}

void ScrapeWorker::fenceNavigation(DesktopWebview* webview) {
    const QPointer<ScrapeWorker> self(this);
    const QPointer<DesktopWebview> view(webview);
    webview->setNavigationFilter([self, view](const QUrl& url) {
        TaskAddressFence* fence = WebViewProfile::fence();
        switch (fence->verdict(url)) {
        case TaskAddressFence::Verdict::allowed:
            return true;
        case TaskAddressFence::Verdict::refused:
            if (self) {
                self->_refusedAddress = fence->refusal(url);
            }
            return false;
        case TaskAddressFence::Verdict::unvetted:
            if (self && ++self->_vettedRedirects <= maxVettedRedirects) {
                startDetached(self->loadOnceVetted(view, url));
            }
            return false;
        }
        return false;
    });
}

QCoro::Task<void> ScrapeWorker::loadOnceVetted(QPointer<DesktopWebview> webview, QUrl address) {
    const QPointer<ScrapeWorker> self(this);
    try {
        auto vetting = WebViewProfile::fence()->vet(address, addressLookupDeadline);
        co_await vetting;
    } catch (const AddressNotAllowed& refused) {
        if (self) {
            _refusedAddress = refused.message();
        }
        co_return;
    } catch (const std::exception& e) {
        Log::debug(u"A task page was not sent on: " % errorText(e));
        co_return;
    }
    if (self && webview && !webview->isClosed()) {
        webview->launch(address);
    }
}

void ScrapeWorker::throwIfNotLoaded(DesktopWebview* webview, const QUrl& address) const {
    if (!_refusedAddress.isEmpty()) {
        throw abandonment(_refusedAddress);
    }
    if (webview->loadFailed()) {
        throw NorvaneError(QStringLiteral("The page did not load: ") % address.toString());
    }
}

QCoro::Task<std::optional<QString>> ScrapeWorker::getDesktopWebview(QString url, QString script) {
    const QUrl address = webPageAddress(url);
    auto opening = openHidden(address);
    OpenWebview webview(co_await opening);
    auto loading = pause(_timings.afterLoad);
    co_await loading;
    throwIfNotLoaded(webview.view.get(), address);
    auto checking = checkXPage(webview.view.get());
    co_await checking;
    // The collectors go on running in the page after the evaluation returns.
    auto starting = evaluate(webview.view.get(), std::move(script));
    co_await starting;
    auto reading = getScrapData(webview.view.get());
    std::optional<QString> result = co_await reading;
    co_return result;
}

QCoro::Task<void> ScrapeWorker::checkXPage(DesktopWebview* webview) {
    const QUrl configuredX(appEnv().twitterApiBaseUrl());
    const QUrl address = webview->page() ? webview->page()->url() : QUrl();
    if (!isXSiteAddress(address, configuredX)) {
        co_return;
    }
    auto probing = evaluate(webview, xPageProbeScript(), true);
    const std::optional<QString> answer = co_await probing;
    XPageState state = XPageState::usable;
    try {
        state = classifyXPage(readXPageProbe(answer.value_or(QString()), address), configuredX);
    } catch (const NorvaneError&) {
        // The address alone still tells the sign-in flow and the account check.
        state = classifyXPage(XPageSnapshot{address, {}, {}, false, false}, configuredX);
    }
    if (state != XPageState::usable) {
        _blockedBy = state;
        throw abandonment(
            xPageReason(state) % QStringLiteral(" (the page went to ") %
            address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).left(quotedAddressLength) %
            u')');
    }
}

QCoro::Task<std::optional<QString>> ScrapeWorker::getScrapData(DesktopWebview* webview) {
    std::optional<QString> value;
    for (int read = 0; read < _timings.pollReads; ++read) {
        // An unset or null result reads as the text null.
        auto reading = evaluate(webview, QStringLiteral("window.scrapedPosts"), true);
        value = co_await reading;
        if (value && !value->isEmpty() && *value != u"null") {
            break;
        }
        auto waiting = pause(_timings.pollInterval);
        co_await waiting;
    }
    // X may put its wall over a page after it loaded; nothing collected is the sign.
    if (!value || value->isEmpty() || *value == u"null" || *value == u"[]") {
        auto checking = checkXPage(webview);
        co_await checking;
    }
    if (value && !value->isEmpty()) {
        co_return value;
    }
    co_return std::nullopt;
}

void ScrapeWorker::finish(const std::optional<QString>& result, const QString& contentType,
                          const QString& failure) {
    std::optional<NorvaneError> tooLarge;
    if (result && exceedsUploadLimit(*result)) {
        tooLarge = abandonment(QStringLiteral("its result is larger than one upload can carry (") %
                               QString::number(maxResultContentBytes) %
                               QStringLiteral(" bytes); nothing is sent"));
    }
    // The next task names itself.
    _taskKind.clear();
    const std::optional<XPageState> blockedBy = std::exchange(_blockedBy, std::nullopt);
    try {
        if (blockedBy) {
            Q_EMIT blockedByX(*blockedBy);
            _abandon(xPageReason(*blockedBy));
        } else if (tooLarge) {
            Log::error(tooLarge->message(), tooLarge->trace());
            _abandon(tooLarge->message());
        } else if (result) {
            _deliver(*result, contentType);
        } else {
            _abandon(failure.isEmpty() ? QStringLiteral("the page gave no value") : failure);
        }
    } catch (...) {
        logFailure(QStringLiteral("Failed to hand over the scraping result "),
                   std::current_exception());
    }
}

} // namespace norvane
