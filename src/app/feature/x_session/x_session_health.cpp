#include "feature/x_session/x_session_health.h"

#include "core/async/detached.h"
#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/app/domain/repositories/auth_repository.h"
#include "feature/app/services/twitter_service.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/utils/twitter_login_window.h"

#include <QLocale>
#include <QStringBuilder>

namespace norvane {

XSessionHealth::XSessionHealth(AuthRepository* authRepository, TwitterLoginWindow* loginWindow,
                               XSessionTimings timings, QObject* parent)
    : QObject(parent)
    , _authRepository(authRepository)
    , _loginWindow(loginWindow)
    , _timings(timings) {
    _rateLimitTimer.setSingleShot(true);
    connect(&_rateLimitTimer, &QTimer::timeout, this, [this] {
        if (_state == XPageState::rateLimited) {
            Log::info(QStringLiteral("X's rate limit has passed; scraping resumes"));
            resume();
        }
    });
    if (_loginWindow) {
        connect(_loginWindow, &TwitterLoginWindow::callbackCaught, this, [this] {
            if (paused()) {
                Log::info(QStringLiteral("Signed in to X again; scraping resumes"));
            }
            resume();
        });
    }
}

XSessionHealth::~XSessionHealth() {
    if (_home) {
        _home->setScrapingGate(nullptr);
    }
}

void XSessionHealth::follow(HomeCubit* home) {
    _home = home;
    home->setScrapingGate(this);
}

QString XSessionHealth::pauseReason() const {
    return paused() ? QStringLiteral("scraping paused: ") % xPageReason(_state) : QString();
}

void XSessionHealth::pageBlocked(XPageState state) {
    if (state == XPageState::usable) {
        return;
    }
    if (state == XPageState::rateLimited) {
        // Only a sign-in ends a sign-out or a lock, whatever X says meanwhile.
        if (needsSignIn()) {
            return;
        }
        _resumesAt = QDateTime::currentDateTime().addMSecs(_timings.rateLimitPause.count());
        _rateLimitTimer.start(_timings.rateLimitPause);
    } else {
        _rateLimitTimer.stop();
        _resumesAt = {};
    }
    setState(state);
}

QString XSessionHealth::bannerText() const {
    switch (_state) {
    case XPageState::usable:
        return {};
    case XPageState::signedOut:
    case XPageState::locked:
        return QStringLiteral("X needs you to sign in again");
    case XPageState::rateLimited:
        return QStringLiteral("X is limiting requests for now; scraping resumes at ") %
               QLocale().toString(_resumesAt.time(), QLocale::ShortFormat);
    }
    return {};
}

void XSessionHealth::signInAgain() {
    startDetached(openLoginWindow().then([](bool) {}));
}

QCoro::Task<bool> XSessionHealth::openLoginWindow() {
    if (_requesting || !_loginWindow || !_authRepository) {
        co_return false;
    }
    if (_loginWindow->isOpen()) {
        // One sign-in at a time; the open window is where it happens.
        co_return false;
    }
    const QPointer<XSessionHealth> self(this);
    _requesting = true;
    QString token;
    try {
        const auto answer =
            co_await _authRepository->getTwitterOauthToken(appEnv().callbackAddress());
        token = answer.value(QStringLiteral("oauth_token"));
        if (token.isEmpty()) {
            throw NorvaneError(QStringLiteral("The request-token answer has no oauth_token"));
        }
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to fetch Twitter oauth_token: ") % errorText(e),
                   errorTrace(e));
    }
    if (!self) {
        co_return false;
    }
    _requesting = false;
    if (token.isEmpty() || !_loginWindow) {
        co_return false;
    }
    co_return _loginWindow->open(QUrl(TwitterService::getAuthorizeUrl(token)));
}

void XSessionHealth::resume() {
    _rateLimitTimer.stop();
    _resumesAt = {};
    setState(XPageState::usable);
}

void XSessionHealth::setState(XPageState state) {
    if (state == _state) {
        return;
    }
    _state = state;
    if (paused()) {
        Log::info(QStringLiteral("Scraping pauses: ") % xPageReason(state));
    }
    Q_EMIT changed();
}

} // namespace norvane
