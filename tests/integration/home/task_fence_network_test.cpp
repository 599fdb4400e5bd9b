// Tasks of the local network that lead off the public web, met by a connected node: a
// task naming another loopback port, a page on X's origin that redirects there and one
// that loads subresources from there. A server on that port counts what it is asked:
// nothing. The refused tasks are abandoned with "address not allowed" in the activity
// ledger and the error log, the page with subresources is delivered without them, and
// the next task is delivered each time.
#include "core/async/detached.h"
#include "core/logger/error_logger.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/ledger/activity_ledger.h"
#include "feature/ledger/activity_recorder.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/url_schemes.h"
#include "home_fixture.h"
#include "local_http_server.h"
#include "logged_errors.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;
using norvane::test::LocalHttpServer;

namespace {

// Only the wait after a page load is set, to 1.5 s; the other timings keep their defaults.
HomeTimings quickTimings() {
    HomeTimings timings;
    timings.scraping.afterLoad = 1500ms;
    return timings;
}

// Matches by substring, because an error message carries more text than the part a test looks for.
bool logged(const QString& part) {
    const QStringList messages = test::loggedErrors();
    return std::any_of(messages.cbegin(), messages.cend(),
                       [&part](const QString& message) { return message.contains(part); });
}

} // namespace

class TaskFenceNetworkTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"replica"_qs, u"gateway"_qs, u"x"_qs, u"faults"_qs}, quickTimings()};
    // The folder, the ledger inside it and the recorder that writes to the ledger depend on each
    // other in this order. Members are destroyed in reverse, so the recorder goes before the
    // ledger and the folder last.
    QTemporaryDir _ledgerFolder;
    ActivityLedger _ledger{_ledgerFolder.filePath(u"activity.sqlite"_qs)};
    ActivityRecorder _activity{&_ledger};
    // Answers whatever path it is asked for with a small page, so a request that got through would
    // succeed and show up in the server's list.
    LocalHttpServer _forbidden{[](const LocalHttpServer::Request&) {
        LocalHttpServer::Answer answer;
        answer.contentType = "text/html";
        answer.body = "<html><body><p>private</p></body></html>";
        return answer;
    }};
    // Progress events in the order they arrive, filled by the connection made in initTestCase. It
    // is not cleared between rows, which is why the helpers work with task numbers and not with
    // positions in the list.
    QList<TaskEvent> _events;
    QString _xUrl;

    HomeCubit& home() { return _fixture.home(); }

    void xFault(const QJsonObject& command) { _fixture.devnet().fault(u"x"_qs, command); }

    // Returns the number of the last task seen, or 0 when there was none, for waitForOutcome to
    // start from. It is read before the send, so an event that arrives while the command is under
    // way already counts as new. With task 3 seen last it returns 3, and the wait then looks for
    // task 4 or later.
    quint64 dispatch(const QString& url) {
        const quint64 before = _events.isEmpty() ? 0 : _events.constLast().task;
        _fixture.gateway(
            {{u"action"_qs, u"dispatch"_qs}, {u"type"_qs, u"TWITTER_PAGE"_qs}, {u"url"_qs, url}});
        return before;
    }

    // A received event only says that a task has arrived, so it is passed over. The first later
    // stage of a task numbered above the given one is its outcome.
    std::optional<TaskEvent> outcomeAfter(quint64 since) const {
        for (const TaskEvent& event : _events) {
            if (event.task > since && event.stage != TaskEvent::Stage::received) {
                return event;
            }
        }
        return std::nullopt;
    }

    // Polls for up to 60 s. The short qWait keeps the event loop running, without which neither
    // the node nor the connected handler could make progress. On timeout the result is empty and
    // the caller's check fails.
    std::optional<TaskEvent> waitForOutcome(quint64 since) {
        const QDeadlineTimer deadline(60000);
        while (!outcomeAfter(since) && !deadline.hasExpired()) {
            QTest::qWait(50);
        }
        return outcomeAfter(since);
    }

    // Looks through up to 50 recent rows for this address and passes over one that still says
    // received. The caller repeats the lookup until a row with an outcome exists.
    std::optional<LedgerEntry> ledgerRowOf(const QString& url) {
        const QList<LedgerEntry> rows = QCoro::waitFor(_ledger.recent(50));
        for (const LedgerEntry& row : rows) {
            if (row.address == url && row.outcome != TaskOutcome::received) {
                return row;
            }
        }
        return std::nullopt;
    }

    // Gives each request as method and target, such as "GET /secret", so a failed comparison shows
    // what was fetched.
    QStringList fetchedFromTheForbiddenServer() const {
        QStringList fetched;
        for (const LocalHttpServer::Request& request : _forbidden.requests()) {
            fetched.append(QString::fromUtf8(request.method + ' ' + request.target));
        }
        return fetched;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_forbidden.port() != 0);
        // An hour between the network's own tasks keeps them from mixing with those the tests
        // dispatch. It is set before the devnet starts.
        _fixture.devnet().setSetting(u"DEVNET_TASK_INTERVAL_MS"_qs, u"3600000"_qs);
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _xUrl = _fixture.devnet().url(u"x"_qs, u"X API and pages"_qs);
        // The recorder and the event list are attached before the node goes active, so they also
        // see its first task.
        _activity.follow(&home());
        connect(&home(), &HomeCubit::taskProgress, this,
                [this](const TaskEvent& event) { _events.append(event); });

        const QString forbidden = _forbidden.url();
        // The address in the task is on X's origin; only the redirect target is on the other port.
        xFault({{u"mode"_qs, u"page"_qs},
                {u"path"_qs, u"/leads-away"_qs},
                {u"location"_qs, QString(forbidden + u"/secret")}});
        // Tries an image, a script, a frame and a fetch. The no-cors mode needs no permission from
        // the other server, and the catch keeps a blocked fetch from raising an unhandled
        // rejection in the page.
        xFault({{u"mode"_qs, u"page"_qs},
                {u"path"_qs, u"/loads-from-away"_qs},
                {u"html"_qs, QString(u"<html><body><p>loads from away</p>"
                                     u"<img src='" %
                                     forbidden %
                                     u"/image'>"
                                     u"<script src='" %
                                     forbidden %
                                     u"/script'></script>"
                                     u"<iframe src='" %
                                     forbidden %
                                     u"/frame'></iframe>"
                                     u"<script>fetch('" %
                                     forbidden %
                                     u"/fetch', {mode: 'no-cors'}).catch(() => {});</script>"
                                     u"</body></html>")}});

        startDetached(home().setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 30000);
        // The network's first task to a new node comes on its own; it goes by first.
        QVERIFY(waitForOutcome(0));
        // An outcome can be reported while scraping is still winding down, so the tests begin only
        // once the node is idle.
        QTRY_VERIFY_WITH_TIMEOUT(!home().state().isScraping, 20000);
    }

    void cleanupTestCase() {
        DesktopWebview::closeAll();
        QCoro::waitFor(home().setActive(false));
        QCoro::waitFor(ErrorLogger::readLogs());
    }

    void tasksLeadingOffTheWebAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refused");
        QTest::newRow("another loopback port") << QString() << true;
        QTest::newRow("a page redirecting there") << u"/leads-away"_qs << true;
        QTest::newRow("a page loading from there") << u"/loads-from-away"_qs << false;
    }
    void tasksLeadingOffTheWebAreRefused() {
        QFETCH(QString, path);
        QFETCH(bool, refused);
        // A row without a path names the other server itself, and the others are appended to X's
        // address. In the redirect row this is still the address on X, and the ledger is searched
        // by it, not by the redirect target.
        const QString url = path.isEmpty() ? _forbidden.url(u"/secret"_qs) : _xUrl + path;

        const auto outcome = waitForOutcome(dispatch(url));
        QVERIFY(outcome);
        if (refused) {
            QCOMPARE(outcome->stage, TaskEvent::Stage::abandoned);
            QVERIFY2(outcome->reason.contains(u"address not allowed"), qPrintable(outcome->reason));
            // Declared outside the macro because the macro repeats the assignment until a row is
            // found, and the checks below use the result.
            std::optional<LedgerEntry> row;
            QTRY_VERIFY_WITH_TIMEOUT((row = ledgerRowOf(url)).has_value(), 10000);
            QCOMPARE(row->outcome, TaskOutcome::abandoned);
            QVERIFY2(row->reason.contains(u"address not allowed"), qPrintable(row->reason));
            QTRY_VERIFY_WITH_TIMEOUT(logged(u"abandoned: address not allowed: "_qs), 10000);
        } else {
            QVERIFY2(outcome->stage == TaskEvent::Stage::delivered, qPrintable(outcome->reason));
            QVERIFY(outcome->resultBytes.value_or(0) > 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!home().state().isScraping, 20000);

        // The node takes the next task.
        const auto next = waitForOutcome(dispatch(_xUrl + u"/tos"));
        QVERIFY(next);
        QVERIFY2(next->stage == TaskEvent::Stage::delivered, qPrintable(next->reason));
        QTRY_VERIFY_WITH_TIMEOUT(!home().state().isScraping, 20000);
        // The server's list is never reset, so this covers the rows before as well. Checking after
        // a whole further task also gives a late request from the page time to show.
        QCOMPARE(fetchedFromTheForbiddenServer(), QStringList());
    }
};

int main(int argc, char** argv) {
    // Before the application object: the deep-link scheme and the web engine's switches.
    norvane::registerUrlSchemes();
    // Background networking, component updates and sync are off, so the engine makes fewer
    // requests of its own during the test.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-component-update --disable-sync "
            "--disable-gpu");
    qunsetenv("XDG_DATA_HOME");
    QCoreApplication::setOrganizationName(QStringLiteral("norvanenetwork"));
    QCoreApplication::setApplicationName(QStringLiteral("norvanenetwork"));
    QApplication application(argc, argv);
    // Created after the application object and so destroyed before it, while Qt is still usable.
    TaskFenceNetworkTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "task_fence_network_test.moc"
