#pragma once

#include "core/async/task.h"
#include "feature/home/presentation/cubit/scraping_gate.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>

namespace norvane {

class AuthRepository;
class HomeCubit;
class TwitterLoginWindow;

// How long scraping waits out X's rate limit before it tries again (X counts its
// limits in windows of 15 minutes).
struct XSessionTimings {
    std::chrono::milliseconds rateLimitPause{std::chrono::minutes(15)};
};

// Whether X still serves the scraping pages. A task's page that lands on X's sign-in
// flow, its locked-account check or its rate-limit view pauses scraping: arriving
// tasks are dropped with the reason while the node stays connected. A sign-out or a
// lock lasts until the user signs in again through the X login window; a rate limit
// passes by itself after rateLimitPause (or with a sign-in).
class XSessionHealth : public QObject, public ScrapingGate {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    // Signed out or locked: only a new sign-in ends the pause.
    Q_PROPERTY(bool needsSignIn READ needsSignIn NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    // Why tasks are dropped now, as the activity history records it.
    Q_PROPERTY(QString pauseReason READ pauseReason NOTIFY changed)
public:
    XSessionHealth(AuthRepository* authRepository, TwitterLoginWindow* loginWindow,
                   XSessionTimings timings = {}, QObject* parent = nullptr);
    ~XSessionHealth() override;

    // Becomes the node controller's scraping gate.
    void follow(HomeCubit* home);

    QString pauseReason() const override;
    void pageBlocked(XPageState state) override;

    XPageState state() const { return _state; }
    bool paused() const { return _state != XPageState::usable; }
    bool needsSignIn() const {
        return _state == XPageState::signedOut || _state == XPageState::locked;
    }
    QString bannerText() const;
    // When a rate-limit pause ends by itself (invalid otherwise).
    QDateTime resumesAt() const { return _resumesAt; }

    // The banner's button: asks X for a sign-in and opens the X login window on it.
    Q_INVOKABLE void signInAgain();
    // The same, for those who wait for it; false when no window was opened.
    QCoro::Task<bool> openLoginWindow();

Q_SIGNALS:
    void changed();

private:
    void resume();
    void setState(XPageState state);

    AuthRepository* _authRepository;
    QPointer<TwitterLoginWindow> _loginWindow;
    XSessionTimings _timings;
    QPointer<HomeCubit> _home;
    XPageState _state = XPageState::usable;
    QTimer _rateLimitTimer;
    QDateTime _resumesAt;
    bool _requesting = false;
};

} // namespace norvane
