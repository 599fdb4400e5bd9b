// Telling X's sign-in flow, its locked-account check and its rate-limit view from a
// usable page, by address and page markers, and reading the page check's answer.
#include "feature/home/presentation/scraping/x_page_check.h"

#include "core/error/norvane_error.h"

#include <QTest>

using namespace norvane;

// Checks the two steps by which a loaded page becomes a verdict on X's state. readXPageProbe turns
// the probe's JSON and the page's address into an XPageSnapshot, throwing NorvaneError on an
// answer of the wrong shape; classifyXPage then weighs the address, title, text and two flags
// against the configured X address. xPageReason gives the words for the resulting state. The rows
// build their snapshots by hand, so classification is tested apart from the JSON reading.
Q_DECLARE_METATYPE(norvane::XPageState)

namespace {

// Stands in for X at a local address with an explicit port. Rows on this host and port are judged
// as X pages, beside those on x.com and twitter.com.
const QUrl configuredX(u"http://127.0.0.1:4946"_qs);

} // namespace

class XPageCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classifiesPages_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signedInNavigation");
        QTest::addColumn<bool>("signInPrompt");
        QTest::addColumn<XPageState>("expected");
        const auto usable = XPageState::usable;
        const auto out = XPageState::signedOut;
        const auto locked = XPageState::locked;
        const auto limited = XPageState::rateLimited;

        QTest::newRow("a profile") << u"https://x.com/norvane_dev"_qs << u"Norvane (@n) / X"_qs
                                   << u"Posts"_qs << true << false << usable;
        // The address alone decides here: title and text are empty and both flags are false. The
        // query after the path must not hide the match.
        QTest::newRow("redirected to the login flow")
            << u"https://x.com/i/flow/login?redirect_after_login=%2Fnorvane_dev"_qs << QString()
            << QString() << false << false << out;
        // Host and path are both compared without regard to case, and a closing slash is ignored.
        QTest::newRow("login flow with a trailing slash, upper case")
            << u"https://X.com/I/Flow/Login/"_qs << QString() << QString() << false << false << out;
        QTest::newRow("the old login address")
            << u"https://twitter.com/login"_qs << QString() << QString() << false << false << out;
        QTest::newRow("the devnet's login flow")
            << u"http://127.0.0.1:4946/i/flow/login"_qs << u"Log in to X"_qs << u"Sign in to X"_qs
            << false << true << out;
        // The path is an ordinary post, so the verdict has to come from the page: a sign-in
        // prompt, the wall's text and no signed-in navigation.
        QTest::newRow("a sign-in wall over the page")
            << u"https://x.com/norvane_dev/status/1"_qs << u"X"_qs << u"Sign in to X\nUsername"_qs
            << false << true << out;
        QTest::newRow("the wall of a page for visitors")
            << u"http://127.0.0.1:4946/norvane_dev/followers"_qs << u"Followers / X"_qs
            << u"Sign in\nFollowers\nSign in to X\nSign in to see this page."_qs << false << true
            << out;
        // Signed-in navigation outweighs both the phrase and the prompt flag. Without that
        // precedence, a post quoting the phrase would pause scraping for a user who is signed in.
        QTest::newRow("a signed-in page that mentions signing in")
            << u"https://x.com/norvane_dev"_qs << u"X"_qs << u"How to Sign in to X"_qs << true
            << true << usable;
        // The same text as in the row above, but without the prompt flag: the phrase by itself
        // does not make a page signed out.
        QTest::newRow("a sign-in button alone is no wall")
            << u"https://x.com/norvane_dev"_qs << u"X"_qs << u"Sign in to X"_qs << false << false
            << usable;
        QTest::newRow("the account-access check") << u"https://x.com/account/access"_qs << QString()
                                                  << QString() << true << false << locked;
        // Signed-in navigation does not overrule a lock, unlike a sign-in prompt: a locked account
        // can still show its menus.
        QTest::newRow("locked, by its text")
            << u"https://x.com/home"_qs << u"X"_qs << u"Your account has been locked."_qs << true
            << false << locked;
        // Signed-in navigation is present here too, so this view has to be recognised by its text.
        QTest::newRow("X's error view")
            << u"https://x.com/norvane_dev"_qs << u"X"_qs
            << u"Something went wrong. Try reloading.\nRetry"_qs << true << false << limited;
        QTest::newRow("the rate-limit text")
            << u"http://127.0.0.1:4946/norvane_dev"_qs << u"Something went wrong"_qs
            << u"Rate limit exceeded."_qs << false << false << limited;
        // Shares its first words with X's error view above, yet stays usable; "Something went
        // wrong" is not enough to call a rate limit.
        QTest::newRow("another error is not a rate limit")
            << u"https://x.com/norvane_dev"_qs << u"X"_qs
            << u"Something went wrong\nInternal error."_qs << true << false << usable;
        // The host is checked before any marker counts: path, title, text and prompt would all say
        // signed out on an X address.
        QTest::newRow("another site's login page")
            << u"https://example.com/i/flow/login"_qs << u"Log in to X"_qs << u"Sign in to X"_qs
            << false << true << usable;
        QTest::newRow("another site's rate limit")
            << u"https://example.com/"_qs << QString() << u"Rate limit exceeded"_qs << false
            << false << usable;
        // The port is part of the configured address. Port 9 on the same host is another site, so
        // even the account-access path means nothing there.
        QTest::newRow("the configured host on another port")
            << u"http://127.0.0.1:9/account/access"_qs << QString() << QString() << false << false
            << usable;
        // Ends in the letters "x.com" but is no subdomain of it. A plain suffix comparison would
        // take it for X, whereas the next row's host has a dot before twitter.com.
        QTest::newRow("a look-alike domain")
            << u"https://notx.com/login"_qs << QString() << QString() << false << false << usable;
        QTest::newRow("a subdomain of X") << u"https://mobile.twitter.com/account/access"_qs
                                          << QString() << QString() << false << false << locked;
    }
    void classifiesPages() {
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, signedInNavigation);
        QFETCH(bool, signInPrompt);
        QFETCH(XPageState, expected);
        // The braces fill the snapshot by position: address, title, text, signed-in navigation,
        // sign-in prompt. The last two are both bool, so swapping them would still compile and
        // change the verdicts.
        const XPageSnapshot page{QUrl(address), title, text, signedInNavigation, signInPrompt};
        QCOMPARE(classifyXPage(page, configuredX), expected);
    }

    // These words reappear after "scraping paused: " in the session health's pause reason, so a
    // change here shows there too. A usable page has no reason, and the result is empty.
    void reasonsNameTheState() {
        QCOMPARE(xPageReason(XPageState::signedOut), u"X signed out"_qs);
        QCOMPARE(xPageReason(XPageState::locked), u"X account locked"_qs);
        QCOMPARE(xPageReason(XPageState::rateLimited), u"X rate limit"_qs);
        QVERIFY(xPageReason(XPageState::usable).isEmpty());
    }

    // The page's address comes from the second argument, not from the JSON, and must arrive in the
    // snapshot unchanged.
    void readsTheProbesAnswer() {
        const XPageSnapshot page = readXPageProbe(
            u"{\"title\":\"Log in to X\",\"text\":\"Sign in to X\",\"signedInNavigation\":false,\"signInPrompt\":true}"_qs,
            QUrl(u"https://x.com/i/flow/login"_qs));
        QCOMPARE(page.title, u"Log in to X"_qs);
        QCOMPARE(page.text, u"Sign in to X"_qs);
        QVERIFY(!page.signedInNavigation);
        QVERIFY(page.signInPrompt);
        QCOMPARE(page.address, QUrl(u"https://x.com/i/flow/login"_qs));
    }

    // Each row breaks one expectation of the answer: that it is JSON, that it is an object, that
    // its members are there with the right types, and that its size is bounded.
    void rejectsAnswersNotOfTheProbe_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("nothing") << QString();
        QTest::newRow("null") << u"null"_qs;
        QTest::newRow("an array") << u"[]"_qs;
        QTest::newRow("broken") << u"{\"title\":"_qs;
        // "yes" must not be converted to a bool. The text would otherwise be read as some flag
        // value and could tip the classification.
        QTest::newRow("a flag that is text")
            << u"{\"title\":\"\",\"text\":\"\",\"signedInNavigation\":\"yes\",\"signInPrompt\":false}"_qs;
        QTest::newRow("a missing text")
            << u"{\"title\":\"\",\"signedInNavigation\":false,\"signInPrompt\":false}"_qs;
        // Well formed and complete, with all four members of the right type, so its 70,000 letters
        // of text are the sole ground for rejecting it.
        QTest::newRow("too large")
            << (u"{\"title\":\"\",\"signedInNavigation\":false,\"signInPrompt\":false,\"text\":\""_qs +
                QString(70000, u'a') + u"\"}"_qs);
    }
    // Passes when the call throws NorvaneError. A snapshot filled with defaults would fail the
    // test, and so would an exception of an unrelated type.
    void rejectsAnswersNotOfTheProbe() {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(NorvaneError, readXPageProbe(json, QUrl(u"https://x.com/"_qs)));
    }
};

QTEST_GUILESS_MAIN(XPageCheckTest)
#include "x_page_check_test.moc"
