/*
 * Holds both ends of the browser session answer: the running client looks for the X session cookie
 * and reports its state as a word, and the setup check turns that word back into a state. Both use
 * the same keys and words, so they must change together.
 */
#include "feature/control/x_session_answer.h"

#include "core/env/env.h"
#include "feature/utils/live_cookies.h"
#include "feature/utils/web_view_profile.h"

#include <QUrl>

namespace norvane {

namespace {

const QString stateKey = QStringLiteral("xSession");
const QString domainKey = QStringLiteral("domain");

QString textOf(XSessionCookie::State state) {
    switch (state) {
    case XSessionCookie::State::present:
        return QStringLiteral("present");
    case XSessionCookie::State::expired:
        return QStringLiteral("expired");
    case XSessionCookie::State::absent:
    // An unreadable cookie is reported as absent, so the reading side never gets that state back.
    case XSessionCookie::State::unreadable:
        break;
    }
    return QStringLiteral("absent");
}

} // namespace

QCoro::Task<ControlAnswer> xSessionAnswer() {
    // Without an open profile nothing is known about the session, so this is a failure and not
    // "absent".
    if (WebViewProfile::liveCookies() == nullptr) {
        co_return ControlAnswer::failure(QStringLiteral("The browser profile is not open"));
    }
    QString problem;
    const QList<QNetworkCookie> cookies = co_await currentBrowserCookies(&problem);
    if (!problem.isEmpty()) {
        co_return ControlAnswer::failure(u"The browser profile's cookies cannot be read: " +
                                         problem);
    }
    const XSessionCookie found = findXSessionCookie(
        cookies, QUrl(appEnv().twitterApiBaseUrl()).host(), QDateTime::currentDateTimeUtc());
    co_return ControlAnswer::success({{stateKey, textOf(found.state)}, {domainKey, found.domain}});
}

std::optional<XSessionCookie> xSessionOf(const ControlAnswer& answer) {
    if (!answer.ok) {
        return std::nullopt;
    }
    // A missing or non-text state becomes an empty text, matches no word below and ends as no
    // session. A missing domain is accepted and stays empty.
    const QString state = answer.result.value(stateKey).toString();
    XSessionCookie found;
    found.domain = answer.result.value(domainKey).toString();
    if (state == u"present") {
        found.state = XSessionCookie::State::present;
    } else if (state == u"expired") {
        found.state = XSessionCookie::State::expired;
    } else if (state == u"absent") {
        found.state = XSessionCookie::State::absent;
    } else {
        return std::nullopt;
    }
    return found;
}

} // namespace norvane
