#include "core/env/env.h"
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"
#include "feature/control/x_session_answer.h"
#include "feature/doctor/doctor_checks.h"
#include "feature/doctor/x_session_cookie.h"
#include "platform/single_instance.h"

#include <QCoroFuture>
#include <QDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace norvane {

namespace {

// How long the running client may take to answer; the check's own limit is longer.
constexpr std::chrono::seconds clientAnswerLimit{2};

// X's session as the running client's web engine holds it: the engine writes its cookie
// database only now and then, so a sign-in of a moment ago may not be on disk yet. None
// when no client runs or it cannot say.
QCoro::Task<std::optional<XSessionCookie>> askTheRunningClient(QString clientKey) {
    if (clientKey.isEmpty()) {
        co_return std::nullopt;
    }
    // Asking blocks on the socket: off the UI thread (the client may be this process).
    auto asking = QtConcurrent::run([clientKey] {
        platform::SingleInstance instance(clientKey);
        return instance.ask(ControlRequest{ControlRequest::Command::XSession}.toJson(),
                            clientAnswerLimit);
    });
    const platform::SingleInstance::Answer answer = co_await asking;
    if (answer.outcome != platform::SingleInstance::Answer::Outcome::Answered) {
        co_return std::nullopt;
    }
    const auto parsed = ControlAnswer::fromJson(answer.payload);
    if (const auto* reply = std::get_if<ControlAnswer>(&parsed)) {
        co_return xSessionOf(*reply);
    }
    co_return std::nullopt;
}

QCoro::Task<CheckResult> lookForSession(DoctorSetup setup) {
    const QString host = QUrl(setup.env->twitterApiBaseUrl()).host();
    const QString cookies = QDir(setup.webProfileFolder).filePath(QStringLiteral("Cookies"));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(setup.clock());
    std::optional<XSessionCookie> fromClient = co_await askTheRunningClient(setup.clientKey);
    XSessionCookie found;
    if (fromClient) {
        found = *fromClient;
    } else {
        // The future is held in a variable: GCC 12 destroys temporaries of a co_await
        // operand twice.
        auto reading = QtConcurrent::run(
            [cookies, host, now] { return findXSessionCookie(cookies, host, now); });
        found = co_await reading;
    }
    const QString source =
        fromClient ? QString() : QStringLiteral(" (read from the cookie database on disk)");
    switch (found.state) {
    case XSessionCookie::State::present:
        co_return CheckResult::passed(QStringLiteral("the browser profile is signed in to ") %
                                      found.domain % source);
    case XSessionCookie::State::expired:
        co_return CheckResult::failed(QStringLiteral("the browser profile's session with ") %
                                      found.domain %
                                      QStringLiteral(" has expired: sign in to X again") % source);
    case XSessionCookie::State::absent:
        co_return CheckResult::failed(
            QStringLiteral(
                "the browser profile is not signed in to X: sign in from the profile screen") %
            source);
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
