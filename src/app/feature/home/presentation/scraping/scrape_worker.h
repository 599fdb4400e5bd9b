#pragma once

#include "core/async/task.h"
#include "core/error/norvane_error.h"
#include "feature/home/presentation/scraping/x_page_check.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QUrl;

namespace norvane {

class DesktopWebview;

// The waits of a scraping task: after the page starts loading, after the post
// variant of the page script opened hidden replies, and the polling of the collected
// result; and the deadlines past which a page is given up: one script evaluation, and
// the whole operation (above the longest run of waits and polling).
struct ScrapeTimings {
    std::chrono::milliseconds afterLoad{3000}, afterLoadPost{1000}, hiddenReplies{5000},
        pollInterval{1000};
    int pollReads = 10;
    std::chrono::milliseconds evaluationDeadline{15000}, operationDeadline{90000};
};

// The largest result content (the JSON string literal that is uploaded) one IC call
// can carry: ingress messages are refused above 2 MiB, and the call's envelope needs
// a few kB of it.
inline constexpr qsizetype maxResultContentBytes = 2 * 1024 * 1024 - 16 * 1024;

// Carries out one scraping task in a hidden web view (on the X profile for X's site,
// on the profile apart for any other) and hands its result text to delivery. Its pages
// reach only the public web and X. Never shows a window.
class ScrapeWorker : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<void(const QString& result, const QString& contentType)>;
    // The operation ended without starting a delivery, for the reason given.
    using Abandon = std::function<void(const QString& reason)>;

    explicit ScrapeWorker(Deliver deliver, Abandon abandon, ScrapeTimings timings = {},
                          QObject* parent = nullptr);
    ~ScrapeWorker() override;

    // Chooses the operation by type and runs it; never throws; calls exactly one of
    // deliver/abandon; every web view it opened is closed when it returns. A page past
    // a deadline, or a result too large to upload, abandons the task with one error
    // line naming its kind, address and the reason.
    QCoro::Task<void> scrapper(QString type, QString url);
    QCoro::Task<void> scrapHtml(QString url);
    QCoro::Task<void> scrapRecentPost(QString url);
    QCoro::Task<void> scrapFollowList(QString url);
    QCoro::Task<void> scrapPostComments(QString url);

Q_SIGNALS:
    // The task's page showed that X will not serve pages now (signed out, locked or
    // rate-limited); the task is then abandoned with that state's reason.
    void blockedByX(norvane::XPageState state);

private:
    // Starts the deadline of an operation; kind names it in error lines when the task
    // did not come through scrapper().
    void beginOperation(const QString& kind, const QString& url);
    // Waits, but never past the operation's deadline.
    QCoro::Task<void> pause(std::chrono::milliseconds duration);
    // Evaluates within the evaluation's and the operation's deadline.
    QCoro::Task<std::optional<QString>> evaluate(DesktopWebview* webview, QString script,
                                                 bool asJson = false);
    // An error naming the task and the reason it was given up.
    NorvaneError abandonment(const QString& reason) const;
    // A hidden web view loading the address, once the fence allowed it: on the X
    // profile for X's site, else on the profile apart. Throws the task's abandonment
    // when the address is not allowed.
    QCoro::Task<std::unique_ptr<DesktopWebview>> openHidden(QUrl address);
    // Lets the page's main frame go only where the fence allows; a host not looked up
    // yet is looked up and then loaded.
    void fenceNavigation(DesktopWebview* webview);
    QCoro::Task<void> loadOnceVetted(QPointer<DesktopWebview> webview, QUrl address);
    // Throws the task's abandonment when the page was refused an address or did not load.
    void throwIfNotLoaded(DesktopWebview* webview, const QUrl& address) const;
    // Opens a hidden page, waits, runs the script and polls its collected result.
    QCoro::Task<std::optional<QString>> getDesktopWebview(QString url, QString script);
    // The collected result, read up to pollReads times; nothing when the page gave
    // no value.
    QCoro::Task<std::optional<QString>> getScrapData(DesktopWebview* webview);
    // Gives the task up when the page is X's sign-in flow, its account check or its
    // rate-limit view. A page that cannot tell is taken as usable.
    QCoro::Task<void> checkXPage(DesktopWebview* webview);
    // Hands a result to delivery, or reports that none was started and why.
    void finish(const std::optional<QString>& result, const QString& contentType,
                const QString& failure);

    Deliver _deliver;
    Abandon _abandon;
    ScrapeTimings _timings;
    QString _taskKind;
    QString _taskUrl;
    QDeadlineTimer _operationDeadline;
    std::optional<XPageState> _blockedBy;
    // Why the fence refused the page's main frame an address.
    QString _refusedAddress;
    // Navigations of the page held back until their host was looked up.
    int _vettedRedirects = 0;
};

} // namespace norvane
