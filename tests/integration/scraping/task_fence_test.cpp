// Task pages reach only the public web and X, and pages off X's site run apart from the
// X sign-in. A server on another loopback port counts every request it gets: a task
// naming it, a page redirecting to it, a script navigating to it and a page loading
// every kind of subresource from it (and a frame redirected there) fetch nothing there,
// and the next task is delivered. A plain page on a
// test site sees none of the X profile's cookies and leaves neither cookie nor storage in it.
#include "core/async/task.h"
#include "core/logger/error_logger.h"
#include "feature/home/presentation/scraping/scrape_worker.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"
#include "hostile_pages.h"
#include "local_http_server.h"
#include "logged_errors.h"
#include "web_engine_test_main.h"

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace norvane;
using norvane::test::LocalHttpServer;

namespace {

// What one task handed to its callbacks. The tests expect one entry in one list and none in the
// other, so a task that ends silently or reports twice fails.
struct Outcome {
    QStringList deliveries;
    QStringList abandonReasons;
};

// The strings are taken by value so that the coroutine owns them across its suspension. An
// exception becomes a warning and both lists stay empty, which the callers' size checks then
// report.
QCoro::Task<void> runTask(ScrapeWorker* worker, QString type, QString url) {
    try {
        auto running = worker->scrapper(std::move(type), std::move(url));
        co_await running;
    } catch (...) {
        qWarning("the operation threw");
    }
}

// Runs one task to its end and returns what it reported. The callbacks write to outcome by
// reference, so it is declared before the worker and outlives it. waitFor keeps the event loop
// turning, which the web engine and the local servers in this process need to make progress.
Outcome carryOut(const QString& type, const QString& url) {
    Outcome outcome;
    ScrapeWorker worker(
        [&outcome](const QString& result, const QString&) { outcome.deliveries.append(result); },
        [&outcome](const QString& reason) { outcome.abandonReasons.append(reason); },
        test::hostileTimings());
    QCoro::waitFor(runTask(&worker, type, url));
    return outcome;
}

QByteArray html(const QByteArray& body) {
    return "<!doctype html><html><head></head><body>" + body + "</body></html>";
}

// Matches a part of a message, since the logged text also holds the operation's name and the
// address. The log is read anew on each call, so it can be polled.
bool logged(const QString& part) {
    const QStringList messages = test::loggedErrors();
    return std::any_of(messages.cbegin(), messages.cend(),
                       [&part](const QString& message) { return message.contains(part); });
}

// A page of the X profile itself, as the X login window's pages are: not fenced.
class XProfilePage {
public:
    XProfilePage()
        : _page(WebViewProfile::shared()) {}

    // The spy is attached before the load starts so that the signal cannot be missed. Returns
    // false both when 30 s pass without an answer and when the engine reports a failed load.
    bool load(const QString& url) {
        QSignalSpy loaded(&_page, &QWebEnginePage::loadFinished);
        _page.load(QUrl(url));
        return loaded.wait(30000) && loaded.last().at(0).toBool();
    }

    // Turns the asynchronous script call into a blocking one. The optional tells a missing reply
    // from a reply that is itself an empty QVariant. A timeout gives the text "no answer", so a
    // comparison with QVariant() fails instead of passing by accident.
    QVariant evaluate(const QString& script) {
        std::optional<QVariant> value;
        _page.runJavaScript(script, [&value](const QVariant& v) { value = v; });
        static_cast<void>(QTest::qWaitFor([&value] { return value.has_value(); }, 15000));
        return value.value_or(QVariant(u"no answer"_qs));
    }

private:
    QWebEnginePage _page;
};

} // namespace

class TaskFenceTest : public QObject {
    Q_OBJECT

private:
    // Answers every path with the same body, so a leak can show in two places: the word "private"
    // in a delivery, or an entry in this server's request list. Declared before _site, whose pages
    // are built from its address and port.
    LocalHttpServer _forbidden{[](const LocalHttpServer::Request&) {
        LocalHttpServer::Answer answer;
        answer.contentType = "text/html";
        answer.body = html("<p>private</p>");
        return answer;
    }};
    LocalHttpServer _site{[this](const LocalHttpServer::Request& request) {
        return sitePage(request.target);
    }};

    // Builds the page for a path at request time, because the forbidden server's port is known
    // only once it runs. Paths not handled here go to hostilePage, which supplies "/normal".
    LocalHttpServer::Answer sitePage(const QByteArray& target) const {
        const QByteArray forbidden = _forbidden.url().toUtf8();
        const QByteArray port = QByteArray::number(_forbidden.port());
        LocalHttpServer::Answer answer;
        answer.contentType = "text/html";
        if (target == "/redirect") {
            answer.status = 302;
            answer.headers = {"Location: " + forbidden + "/secret"};
        } else if (target == "/redirect-by-name") {
            answer.status = 302;
            answer.headers = {"Location: http://localhost:" + port + "/secret"};
        } else if (target == "/navigate") {
            answer.body =
                html("<p>leaving</p><script>location.href = '" + forbidden + "/secret';</script>");
        } else if (target == "/subresources") {
            const QByteArray mapped = "http://[::ffff:127.0.0.1]:" + port;
            // Each kind of request has a path of its own, so a failure message such as "GET
            // /image" names the route that got through. The iframe on "/redirect" starts at the
            // allowed site and crosses over only by the redirect. The try around WebSocket keeps
            // an exception there from stopping the script before the worker is started.
            answer.body = html("<p>with subresources</p>"
                               "<img src='" +
                               forbidden +
                               "/image'>"
                               "<img src='http://localhost:" +
                               port +
                               "/by-name'>"
                               "<img src='" +
                               mapped +
                               "/mapped'>"
                               "<iframe src='/redirect'></iframe>"
                               "<link rel='stylesheet' href='" +
                               forbidden +
                               "/style'>"
                               "<script src='" +
                               forbidden +
                               "/script'></script>"
                               "<iframe src='" +
                               forbidden +
                               "/frame'></iframe>"
                               "<script>fetch('" +
                               forbidden +
                               "/fetch', {mode: 'no-cors'}).catch(() => {});"
                               "navigator.sendBeacon('" +
                               forbidden +
                               "/beacon', 'x');"
                               "try { new WebSocket('ws://127.0.0.1:" +
                               port +
                               "/socket'); } catch (e) {}"
                               "new Worker(URL.createObjectURL(new Blob([\"fetch('" +
                               forbidden +
                               "/worker').catch(() => {})\"])));"
                               "</script>");
        } else if (target == "/plain") {
            // Max-Age makes this a persistent cookie, and without HttpOnly it is visible to
            // document.cookie too, so the X profile can be checked both by request header and by
            // script.
            answer.headers = {"Set-Cookie: site_cookie=planted; Path=/; Max-Age=3600"};
            answer.body = html("<p>plain page</p><script>"
                               "localStorage.setItem('site_key', 'planted');</script>");
        } else if (target == "/echo") {
            answer.body = html("<p>echo</p>");
        } else {
            answer = test::hostilePage(target);
        }
        return answer;
    }

    // Adds one entry for each request to the path, an empty string when no cookie was sent. The
    // list's size therefore counts requests, and its last entry belongs to the latest one.
    QStringList siteCookieHeaders(const QByteArray& target) const {
        QStringList headers;
        for (const LocalHttpServer::Request& request : _site.requests()) {
            if (request.target == target) {
                headers.append(QString::fromUtf8(request.headers.value("cookie")));
            }
        }
        return headers;
    }

    // Shows that a refused task leaves the shared profile and engine usable. A failed check here
    // returns only from this helper: the test is marked failed, but the caller carries on.
    void nextTaskIsDelivered() {
        const Outcome next = carryOut(u"PAGE"_qs, _site.url(u"/normal"_qs));
        QCOMPARE(next.abandonReasons, QStringList());
        QCOMPARE(next.deliveries.size(), 1);
        QVERIFY2(next.deliveries.first().contains(u"<p>still here</p>"),
                 qPrintable(next.deliveries.first().left(200)));
    }

private Q_SLOTS:
    void initTestCase() {
        // Without a listening server, an empty request list would prove nothing.
        QVERIFY(_forbidden.port() != 0);
        QVERIFY(_site.port() != 0);
        // The test site stands for a site of the public internet: the engine's own guard
        // treats it as one (before the engine starts, with the first profile), and the
        // fence allows it.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") +
                                                  " --ip-address-space-overrides=127.0.0.1:" +
                                                  QByteArray::number(_site.port()) + "=public");
        // Only this origin is allowed. _forbidden has the same scheme and host, so the port alone
        // separates the two.
        WebViewProfile::fence()->allowOrigin(QUrl(_site.url()));
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    // abandoned: the task is given up as not allowed; else the delivery holds `kept`.
    void nothingReachesTheForbiddenServer_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("abandoned");
        QTest::addColumn<QString>("kept");
        const QString port = QString::number(_forbidden.port());
        QTest::newRow("task naming another loopback port")
            << _forbidden.url(u"/secret"_qs) << true << QString();
        QTest::newRow("task naming it as localhost")
            << QString(u"http://localhost:" % port % u"/secret") << true << QString();
        QTest::newRow("task naming it as IPv4-mapped IPv6")
            << QString(u"http://[::ffff:127.0.0.1]:" % port % u"/secret") << true << QString();
        QTest::newRow("task naming it as one number")
            << QString(u"http://2130706433:" % port % u"/secret") << true << QString();
        QTest::newRow("page redirecting there") << _site.url(u"/redirect"_qs) << true << QString();
        QTest::newRow("page redirecting there by name")
            << _site.url(u"/redirect-by-name"_qs) << true << QString();
        QTest::newRow("script navigating there") << _site.url(u"/navigate"_qs) << true << QString();
        // Not abandoned, because the page itself is on the allowed site. Only its subresources are
        // refused, and its own text must still be delivered.
        QTest::newRow("page loading subresources from there")
            << _site.url(u"/subresources"_qs) << false << u"<p>with subresources</p>"_qs;
    }
    // Checks each row three ways: what the task reported, whether a following task works, and what
    // the forbidden server saw. The request list is not cleared between rows, so a request that
    // arrives late can show up in a later row.
    void nothingReachesTheForbiddenServer() {
        QFETCH(QString, url);
        QFETCH(bool, abandoned);
        QFETCH(QString, kept);
        const Outcome outcome = carryOut(u"PAGE"_qs, url);
        if (abandoned) {
            QCOMPARE(outcome.deliveries, QStringList());
            QCOMPARE(outcome.abandonReasons.size(), 1);
            QVERIFY2(outcome.abandonReasons.first().contains(u"abandoned: address not allowed: "),
                     qPrintable(outcome.abandonReasons.first()));
            // Polled, as the log entry may be written after the operation has returned.
            QTRY_VERIFY_WITH_TIMEOUT(logged(u"address not allowed"_qs), 5000);
        } else {
            QCOMPARE(outcome.abandonReasons, QStringList());
            QCOMPARE(outcome.deliveries.size(), 1);
            QVERIFY2(outcome.deliveries.first().contains(kept),
                     qPrintable(outcome.deliveries.first().left(300)));
        }
        // Matters for the subresource row, where a page is delivered; in the abandoned rows the
        // list is already known to be empty.
        for (const QString& delivery : std::as_const(outcome.deliveries)) {
            QVERIFY(!delivery.contains(u"private"));
        }
        // Runs before the request list is read, which also gives stray requests from the first
        // page time to arrive.
        nextTaskIsDelivered();
        // The engine's guard may ask the server first whether it takes requests from
        // public pages (an OPTIONS preflight, which gets no content to the page); it
        // sends nothing else once refused.
        QStringList fetched;
        for (const LocalHttpServer::Request& request : _forbidden.requests()) {
            const bool guardsPreflight =
                request.method == "OPTIONS" &&
                request.headers.value("access-control-request-private-network") == "true";
            // Both the method and the header must match for a request to be excused. A GET, or an
            // OPTIONS without that header, counts as a fetch.
            if (!guardsPreflight) {
                fetched.append(QString::fromUtf8(request.method + ' ' + request.target));
            }
        }
        QVERIFY2(fetched.isEmpty(), qPrintable(fetched.join(u", ")));
    }

    // Tests the separation in both directions. The X profile is first shown to send its cookie to
    // this host; without that, the cookie's absence from the task's request would prove nothing.
    // The task then plants a cookie and a storage item, and the X profile is searched for them.
    void plainPagesRunApartFromX() {
        // The X sign-in's cookie, on the host both servers share (cookies do not
        // mind the port); a page of the X profile is sent it.
        QNetworkCookie xSession("auth_token", "x-session-secret");
        // The root path covers both "/echo" and "/plain", so a cookie missing from the task's
        // request cannot be explained by its path.
        xSession.setPath(u"/"_qs);
        xSession.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        // The cookie is stored asynchronously, so the check below reloads the page until the
        // cookie is sent. There, constLast is reached only after a successful load, when the list
        // has an entry.
        WebViewProfile::shared()->cookieStore()->setCookie(xSession, QUrl(_site.url()));
        XProfilePage xPage;
        QTRY_VERIFY_WITH_TIMEOUT(
            xPage.load(_site.url(u"/echo"_qs)) &&
                siteCookieHeaders("/echo").constLast().contains(u"auth_token=x-session-secret"),
            20000);

        const Outcome outcome = carryOut(u"PAGE"_qs, _site.url(u"/plain"_qs));
        QCOMPARE(outcome.abandonReasons, QStringList());
        QCOMPARE(outcome.deliveries.size(), 1);
        QVERIFY(outcome.deliveries.first().contains(u"<p>plain page</p>"));
        const QStringList taskCookies = siteCookieHeaders("/plain");
        // One request means one entry, even if it carried no cookie, so first() below has
        // something to read.
        QCOMPARE(taskCookies.size(), 1);
        QVERIFY2(!taskCookies.first().contains(u"auth_token"), qPrintable(taskCookies.first()));

        // The X profile holds neither the page's cookie nor its storage.
        QVERIFY(xPage.load(_site.url(u"/echo"_qs)));
        // The last entry is from the reload just made, after the task planted its cookie, and not
        // from the earlier polling.
        const QString xCookies = siteCookieHeaders("/echo").constLast();
        // Finding the X cookie in this header confirms that it comes from the X profile, which
        // gives the next check its meaning.
        QVERIFY2(xCookies.contains(u"auth_token=x-session-secret"), qPrintable(xCookies));
        QVERIFY2(!xCookies.contains(u"site_cookie"), qPrintable(xCookies));
        // localStorage is kept per origin, and "/echo" shares its origin with "/plain", so a
        // shared store would return "planted" here. getItem gives null for a missing key, expected
        // here as an empty QVariant.
        QCOMPARE(xPage.evaluate(u"localStorage.getItem('site_key')"_qs), QVariant());
        QVERIFY(xPage.evaluate(u"document.cookie"_qs).toString().indexOf(u"site_cookie") < 0);
    }
};

NORVANE_WEB_ENGINE_TEST_MAIN(TaskFenceTest)

#include "task_fence_test.moc"
