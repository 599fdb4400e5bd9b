#include "feature/control/x_session_answer.h"

#include "core/env/env.h"
#include "feature/utils/web_view_profile.h"
#include "feature/utils/x_session_watch.h"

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
    case XSessionCookie::State::unreadable:
        break;
    }
    return QStringLiteral("absent");
}

} // namespace

ControlAnswer xSessionAnswer() {
    const XSessionWatch* watch = WebViewProfile::xSessionWatch();
    if (watch == nullptr) {
        return ControlAnswer::failure(QStringLiteral("The browser profile is not open"));
    }
    const XSessionCookie found =
        findXSessionCookie(watch->sessionCookies(), QUrl(appEnv().twitterApiBaseUrl()).host(),
                           QDateTime::currentDateTimeUtc());
    return ControlAnswer::success({{stateKey, textOf(found.state)}, {domainKey, found.domain}});
}

std::optional<XSessionCookie> xSessionOf(const ControlAnswer& answer) {
    if (!answer.ok) {
        return std::nullopt;
    }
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
