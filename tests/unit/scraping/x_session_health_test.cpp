// The pause of scraping while X will not serve its pages: which page states pause it,
// what ends the pause (a sign-in through the login window, or for a rate limit its
// time), and the texts the dashboard and the activity history show.
#include "feature/utils/twitter_login_window.h"
#include "feature/x_session/x_session_health.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;

// Drives XSessionHealth through the pause it keeps: pageBlocked starts or changes it, and the
// login window's callbackCaught signal or the elapsed time ends it. The tests pass millisecond
// timings so that expiry can be waited for, and emit the window's signal by hand in place of a
// real sign-in. State, reason, banner and change signal are checked together, since the texts
// follow from the state.
class XSessionHealthTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSignOutOrALockLastsUntilTheLoginWindowSucceeds_data() {
        // The state travels as an int, and the test casts it back before use.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("signed out")
            << int(XPageState::signedOut) << u"scraping paused: X signed out"_qs;
        QTest::newRow("locked") << int(XPageState::locked)
                                << u"scraping paused: X account locked"_qs;
    }
    void aSignOutOrALockLastsUntilTheLoginWindowSucceeds() {
        QFETCH(int, state);
        QFETCH(QString, reason);
        TwitterLoginWindow window;
        // The window is declared first and so destroyed last, which keeps the pointer held by
        // health valid for its whole life.
        XSessionHealth health(nullptr, &window, XSessionTimings{50ms});
        QSignalSpy changed(&health, &XSessionHealth::changed);
        QVERIFY(!health.paused());
        QVERIFY(health.pauseReason().isEmpty());

        health.pageBlocked(static_cast<XPageState>(state));
        QVERIFY(health.paused());
        QVERIFY(health.needsSignIn());
        QCOMPARE(health.pauseReason(), reason);
        QCOMPARE(health.bannerText(), u"X needs you to sign in again"_qs);
        QCOMPARE(changed.size(), 1);

        // A rate limit meanwhile changes nothing, and no time ends the pause.
        health.pageBlocked(XPageState::rateLimited);
        // Three times the 50 ms given above: if the rate limit had started a countdown that ends
        // the pause, it would have run out by now.
        QTest::qWait(150);
        QCOMPARE(health.pauseReason(), reason);

        // The pause is checked straight after the emit, with no event loop in between, so the
        // signal has to be handled directly.
        Q_EMIT window.callbackCaught(QUrl(u"norvanenetwork://nodeapp?oauth_token=t"_qs));
        QVERIFY(!health.paused());
        QVERIFY(health.pauseReason().isEmpty());
        QVERIFY(health.bannerText().isEmpty());
        // One change for the pause and one for its end; the rate limit in between must not have
        // announced anything.
        QCOMPARE(changed.size(), 2);
    }

    void aRateLimitPassesByItself() {
        TwitterLoginWindow window;
        XSessionHealth health(nullptr, &window, XSessionTimings{200ms});
        health.pageBlocked(XPageState::rateLimited);
        QVERIFY(health.paused());
        QVERIFY(!health.needsSignIn());
        QCOMPARE(health.pauseReason(), u"scraping paused: X rate limit"_qs);
        QVERIFY(health.bannerText().startsWith(
            u"X is limiting requests for now; scraping resumes at "));
        // Must be read while the pause still runs, for the time is cleared with it, as the last
        // check shows.
        QVERIFY(health.resumesAt() > QDateTime::currentDateTime());
        // Keeps the event loop turning while it polls, so the timed end can arrive; 2 s leaves
        // slow machines room beyond the 200 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!health.paused(), 2000);
        QVERIFY(!health.resumesAt().isValid());
    }

    void aSignOutDuringARateLimitWaitsForTheSignIn() {
        TwitterLoginWindow window;
        XSessionHealth health(nullptr, &window, XSessionTimings{100ms});
        // The reverse order of the first test: a sign-out replaces a rate limit that is already
        // running.
        health.pageBlocked(XPageState::rateLimited);
        health.pageBlocked(XPageState::signedOut);
        // Outlasts the 100 ms limit. The countdown started by the first block must not clear the
        // sign-out that came after it.
        QTest::qWait(300);
        QCOMPARE(health.state(), XPageState::signedOut);
    }

    void withoutAWindowNoSignInStarts() {
        XSessionHealth health(nullptr, nullptr);
        // openLoginWindow is a coroutine; waitFor runs an event loop until it finishes and hands
        // back its result, here false because no window was given.
        QCOMPARE(QCoro::waitFor(health.openLoginWindow()), false);
    }
};

QTEST_GUILESS_MAIN(XSessionHealthTest)
#include "x_session_health_test.moc"
