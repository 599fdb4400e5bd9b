#include "feature/headless/headless_sign_in.h"

#include "core/logger/console_printer.h"
#include "feature/app/presentation/cubit/app_cubit.h"

#include <QUrl>

namespace norvane {

namespace {

const QString howToSignIn = QStringLiteral(
    "Sign in once with the window on this machine (start norvanenetwork without --headless, "
    "sign in and link the X account, then quit it), or give a delegation sign-in with "
    "--headless --link <deep link>.");

} // namespace

HeadlessSignIn::HeadlessSignIn(AppCubit* session)
    : _session(session) {}

bool HeadlessSignIn::isSignedIn() const {
    return _session->state().isWholeSession();
}

QCoro::Task<std::optional<QString>> HeadlessSignIn::run(QString link) {
    co_await _session->onStart();
    if (isSignedIn()) {
        if (!link.isEmpty()) {
            // As in the window: links sign in only while nobody is signed in.
            ConsolePrinter::printEvent(QStringLiteral("Signed in with the saved sign-in; the "
                                                      "link given with --link is not used"));
        }
        co_return std::nullopt;
    }
    if (link.isEmpty()) {
        co_return u"Not signed in. " + howToSignIn;
    }
    // The device identity first (the sign-in page's "Start"): the link's delegation
    // names its key.
    co_await _session->internetIdentityLogin();
    const QString devicePrincipal = _session->principalId();
    co_await _session->internetIdentityManualLogin(QUrl(link));
    const AppState& state = _session->state();
    if (!state.iid || !state.iid->identity) {
        co_return QStringLiteral("The link given with --link did not sign in (the error log "
                                 "says why). ") +
            howToSignIn;
    }
    if (!state.twitter) {
        co_return u"Signed in as " + state.iid->principalId + u" (device " + devicePrincipal +
            u") with the link, but no X account is linked, and linking one needs the window: "
            u"sign in once with the window on this machine.";
    }
    co_return std::nullopt;
}

} // namespace norvane
