#include "core/env/env.h"
#include "feature/doctor/doctor_checks.h"
#include "feature/doctor/x_session_cookie.h"

#include <QCoroFuture>
#include <QDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace norvane {

namespace {

QCoro::Task<CheckResult> lookForSession(DoctorSetup setup) {
    const QString host = QUrl(setup.env->twitterApiBaseUrl()).host();
    const QString cookies = QDir(setup.webProfileFolder).filePath(QStringLiteral("Cookies"));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(setup.clock());
    // The future is held in a variable: GCC 12 destroys temporaries of a co_await
    // operand twice.
    auto reading =
        QtConcurrent::run([cookies, host, now] { return findXSessionCookie(cookies, host, now); });
    const XSessionCookie found = co_await reading;
    switch (found.state) {
    case XSessionCookie::State::present:
        co_return CheckResult::passed(QStringLiteral("the browser profile is signed in to ") %
                                      found.domain);
    case XSessionCookie::State::expired:
        co_return CheckResult::failed(QStringLiteral("the browser profile's session with ") %
                                      found.domain %
                                      QStringLiteral(" has expired: sign in to X again"));
    case XSessionCookie::State::absent:
        co_return CheckResult::failed(QStringLiteral(
            "the browser profile is not signed in to X: sign in from the profile screen"));
    case XSessionCookie::State::unreadable:
        break;
    }
    co_return CheckResult::warned(QStringLiteral("the browser profile's cookies cannot be read: ") %
                                  found.problem);
}

} // namespace

DoctorCheck xSessionCheck(const DoctorSetup& setup) {
    return {QStringLiteral("X session"), std::chrono::seconds(5),
            [setup] { return lookForSession(setup); },
            QStringLiteral("Open the client's window and link the X account again: sign in to X "
                           "in its login window.")};
}

} // namespace norvane
