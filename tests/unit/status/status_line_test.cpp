// The one line the dashboard, the tray and --status show about the node, for each state.
#include "feature/status/status_line.h"

#include <QTest>

using namespace norvane;

// Maps a StatusLineInputs value to its one sentence through statusLine, which needs nothing but
// its argument. Rows name just the fields that matter and leave the others at their defaults, so
// each also shows which fields a sentence depends on. The node's phase is weighed first: the
// pauses for X and the current task have their say when the phase is On. Expected lines are
// complete texts, so a change of wording has to be made here as well.
Q_DECLARE_METATYPE(norvane::StatusLineInputs)

class StatusLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachStateHasItsWords_data() {
        QTest::addColumn<StatusLineInputs>("inputs");
        QTest::addColumn<QString>("line");
        // Task addresses built on this show that the account is taken from the path, whatever the
        // host.
        const QString x = u"http://127.0.0.1:4946"_qs;
        // A default-constructed value must mean a node that is off.
        QTest::newRow("off") << StatusLineInputs{} << u"The node is off"_qs;
        QTest::newRow("connecting")
            << StatusLineInputs{.phase = NodePhase::Connecting} << u"Connecting to the network"_qs;
        QTest::newRow("offline") << StatusLineInputs{.phase = NodePhase::Offline}
                                 << u"Offline: waiting for the network"_qs;
        // The reason is given without a full stop; statusLine adds it, then the wait. Up to a
        // minute the wait reads in plain seconds.
        QTest::newRow("reconnecting")
            << StatusLineInputs{.phase = NodePhase::Reconnecting,
                                .retryReason = u"The network refused the connection (503)"_qs,
                                .retryInSeconds = 40}
            << u"The network refused the connection (503). Trying again in 40 s"_qs;
        // 245 seconds are 4 times 60 with 5 left over, hence "4 min 5 s".
        QTest::newRow("reconnecting, a long wait")
            << StatusLineInputs{.phase = NodePhase::Reconnecting,
                                .retryReason = u"The network closed the connection"_qs,
                                .retryInSeconds = 245}
            << u"The network closed the connection. Trying again in 4 min 5 s"_qs;
        // Zero means the wait is over and the attempt runs, so the line says "now" instead of "in
        // 0 s".
        QTest::newRow("reconnecting, the attempt under way")
            << StatusLineInputs{.phase = NodePhase::Reconnecting,
                                .retryReason = u"The node service did not answer"_qs,
                                .retryInSeconds = 0}
            << u"The node service did not answer. Trying again now"_qs;
        // On with no task kind, no address and no pause for X: the node is idle, not off.
        QTest::newRow("on, waiting")
            << StatusLineInputs{.phase = NodePhase::On} << u"Waiting for the next task"_qs;
        // The kind picks the words and the first path segment gives the account: /alice/status/12
        // yields @alice, and the rest of the path is dropped.
        QTest::newRow("a post") << StatusLineInputs{.phase = NodePhase::On,
                                                    .taskKind = u"TWITTER_POST"_qs,
                                                    .taskUrl = x + u"/alice/status/12"_qs}
                                << u"Working on a post of @alice"_qs;
        QTest::newRow("a profile") << StatusLineInputs{.phase = NodePhase::On,
                                                       .taskKind = u"TWITTER_PROFILE"_qs,
                                                       .taskUrl = x + u"/norvane_dev"_qs}
                                   << u"Working on the profile of @norvane_dev"_qs;
        // The last segment, "followers", does not show in the words, which speak of a follow list.
        QTest::newRow("a follow list") << StatusLineInputs{.phase = NodePhase::On,
                                                           .taskKind = u"TWITTER_FOLLOW_LIST"_qs,
                                                           .taskUrl = x + u"/bob/followers"_qs}
                                       << u"Working on the follow list of @bob"_qs;
        // The scheme is cut from what the user sees, while host and path stay.
        QTest::newRow("a plain page") << StatusLineInputs{.phase = NodePhase::On,
                                                          .taskKind = u"WEB_PAGE"_qs,
                                                          .taskUrl = u"https://example.org/a/b"_qs}
                                      << u"Working on the page example.org/a/b"_qs;
        // A post's address normally begins its path with the account. Here the path is a bare
        // slash, so the line falls back to the wording for plain pages rather than showing an
        // empty "@".
        QTest::newRow("a post without an account")
            << StatusLineInputs{.phase = NodePhase::On,
                                .taskKind = u"TWITTER_POST"_qs,
                                .taskUrl = u"https://x.com/"_qs}
            << u"Working on the page x.com/"_qs;
        // The shown address is capped at 60 characters: "example.org/" takes 12, 47 letters
        // follow, and the ellipsis is the last one.
        QTest::newRow("a long page, shortened")
            << StatusLineInputs{.phase = NodePhase::On,
                                .taskKind = u"WEB_PAGE"_qs,
                                .taskUrl = u"https://example.org/"_qs + QString(100, u'p')}
            << u"Working on the page example.org/"_qs + QString(47, u'p') + QChar(0x2026);
        // The pause takes the place of "Waiting for the next task", which the same phase would
        // give without the flag.
        QTest::newRow("X signed out")
            << StatusLineInputs{.phase = NodePhase::On, .xNeedsSignIn = true}
            << u"Paused: X needs you to sign in again"_qs;
        // Shorter than the session health's banner: no time of resumption is given, since the
        // inputs carry just a flag here.
        QTest::newRow("X rate-limiting")
            << StatusLineInputs{.phase = NodePhase::On, .xRateLimited = true}
            << u"Paused: X is limiting requests for a while"_qs;
        // Signing in to X would not help while there is no connection, so the retry is told first.
        // Designated initialisers must follow the order in which the struct declares its fields,
        // which is why xNeedsSignIn stands before retryReason.
        QTest::newRow("X signed out while the node reconnects: the connection comes first")
            << StatusLineInputs{.phase = NodePhase::Reconnecting,
                                .xNeedsSignIn = true,
                                .retryReason = u"The network cannot be reached"_qs,
                                .retryInSeconds = 1}
            << u"The network cannot be reached. Trying again in 1 s"_qs;
    }

    void eachStateHasItsWords() {
        QFETCH(StatusLineInputs, inputs);
        QFETCH(QString, line);
        QCOMPARE(statusLine(inputs), line);
    }
};

QTEST_GUILESS_MAIN(StatusLineTest)
#include "status_line_test.moc"
