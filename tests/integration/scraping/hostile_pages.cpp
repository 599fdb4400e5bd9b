/*
 * Builds the pages, redirects and timing limits that the scraping tests use to see how a worker
 * copes with pages that never settle, return unusable results or lead away from the web. A test
 * server passes each request path to hostilePage, while hostileTasks names the paths to scrape and
 * the task type for each. The two are tied only by the path strings, so a path changed on one side
 * alone gets a 404.
 */
#include "hostile_pages.h"

using namespace std::chrono_literals;

namespace norvane::test {

namespace {

QByteArray html(const QByteArray& body) {
    return "<!doctype html><html><head></head><body>" + body + "</body></html>";
}

} // namespace

ScrapeTimings hostileTimings() {
    ScrapeTimings timings;
    // Long enough for a page of the local server to load on a busy machine.
    timings.afterLoad = 1000ms;
    timings.afterLoadPost = 1000ms;
    timings.hiddenReplies = 200ms;
    timings.pollInterval = 200ms;
    // With 200 ms between them, five reads take about a second on a page that answers at once.
    timings.pollReads = 5;
    // Must stay above the 1.5 s that one read takes on "/slow", or that page would be cut off at a
    // single evaluation instead of by the operation's limit.
    timings.evaluationDeadline = 3s;
    // Must stay below the 7.5 s that "/slow" needs for its five reads of 1.5 s each.
    timings.operationDeadline = 6s;
    return timings;
}

LocalHttpServer::Answer hostilePage(const QByteArray& target) {
    LocalHttpServer::Answer answer;
    answer.contentType = "text/html";
    if (target == "/normal") {
        answer.body = html("<p>still here</p>");
    } else if (target == "/loop") {
        // The 50 ms timer lets the page load before the script blocks, so the hang falls in the
        // wait after loading.
        answer.body = html("<p>loop</p><script>setTimeout(() => { for (;;) {} }, 50);</script>");
    } else if (target == "/never") {
        answer.body = html("<p>late</p>");
        // One hour, far past the 6 s operation deadline, so the answer cannot arrive in time.
        answer.delayMilliseconds = 3600 * 1000;
    } else if (target == "/slow") {
        // Every read of the result takes 1.5 s: the polling outlasts the operation.
        answer.body = html("<script>Object.defineProperty(window, 'scrapedPosts', {"
                           "  get() { const end = Date.now() + 1500; while (Date.now() < end) {}"
                           "    return null; },"
                           "  set() {} });</script>");
    } else if (target == "/dialogs") {
        // Each pester call makes 20 rounds of four calls, 80 in all, and the interval asks for
        // another batch every 50 ms. The beforeunload handler also objects to the page being left.
        answer.body =
            html("<p>dialogs</p><script>"
                 "function pester() { for (let i = 0; i < 20; i++) {"
                 "  alert('a'); confirm('c'); prompt('p'); window.open('/normal', '_blank'); } }"
                 "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = "
                 "'stay'; });"
                 "addEventListener('load', () => { pester(); setInterval(pester, 50); });"
                 "</script>");
    } else if (target == "/to-file") {
        answer.status = 302;
        answer.headers = {"Location: file:///etc/passwd"};
    } else if (target == "/to-scheme") {
        answer.status = 302;
        answer.headers = {"Location: norvane-hostile:steal"};
    } else if (target == "/script-to-file") {
        answer.body = html("<p>stays</p><script>location.href = 'file:///etc/passwd';</script>");
    } else if (target == "/huge") {
        // The 3,145,728 characters are made inside the page, so the server's own answer stays
        // small.
        answer.body =
            html("<script>addEventListener('DOMContentLoaded', () => {"
                 "  document.body.textContent = 'x'.repeat(3 * 1024 * 1024); });</script>");
    } else if (target == "/cyclic") {
        // JSON.stringify throws on an object that contains itself. The empty setter drops any
        // value assigned to scrapedPosts, so reads keep getting the cycle.
        answer.body =
            html("<script>Object.defineProperty(window, 'scrapedPosts', {"
                 "  get() { const o = {}; o.self = o; return o; }, set() {} });</script>");
    } else if (target == "/stringify") {
        answer.body = html("<script>JSON.stringify = () => { throw new Error('no'); };</script>");
    } else if (target == "/permissions") {
        // The page reports what it was granted once every request is answered.
        answer.body = html("<script>const report = {"
                           "  engineToken: navigator.userAgent.includes('QtWebEngine'),"
                           "  chromium: navigator.userAgent.includes('Chrome/') };"
                           "let report_ = null;"
                           "Object.defineProperty(window, 'scrapedPosts', { get() { return "
                           "report_; }, set() {} });"
                           "Notification.requestPermission().then(p => { report.notification = p;"
                           "  report_ = report; });"
                           "</script>");
    } else {
        answer.status = 404;
    }
    return answer;
}

// "/normal" is left out because it is the control page. Pages that tamper with scrapedPosts or
// JSON.stringify are paired with the TWITTER types, whose results are JSON.
QList<QPair<QString, QString>> hostileTasks() {
    return {{u"PAGE"_qs, u"/loop"_qs},
            {u"TWITTER_FOLLOW_LIST"_qs, u"/slow"_qs},
            {u"PAGE"_qs, u"/never"_qs},
            {u"PAGE"_qs, u"/dialogs"_qs},
            {u"PAGE"_qs, u"/to-file"_qs},
            {u"PAGE"_qs, u"/to-scheme"_qs},
            {u"PAGE"_qs, u"/script-to-file"_qs},
            {u"PAGE"_qs, u"/huge"_qs},
            {u"TWITTER_PROFILE"_qs, u"/cyclic"_qs},
            {u"TWITTER_PROFILE"_qs, u"/stringify"_qs},
            {u"TWITTER_PROFILE"_qs, u"/permissions"_qs}};
}

} // namespace norvane::test
