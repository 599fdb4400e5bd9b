#include "feature/utils/twitter_login_window.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/utils/desktop_webview.h"

#include <QPointer>
#include <QTimer>

namespace norvane {

TwitterLoginWindow::TwitterLoginWindow(AppCubit* session, QObject* parent)
    : QObject(parent)
    , _session(session) {}

TwitterLoginWindow::~TwitterLoginWindow() {
    qDeleteAll(_windows);
}

bool TwitterLoginWindow::isCallbackAddress(const QUrl& url) {
    return url.toString().startsWith(appEnv().deepLinkScheme() % u"://");
}

QString TwitterLoginWindow::redirectLine(const QUrl& url) {
    return u"Redirect login url: " %
           url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

DesktopWebview* TwitterLoginWindow::currentWindow() const {
    return _windows.isEmpty() ? nullptr : _windows.constLast();
}

bool TwitterLoginWindow::open(const QUrl& authorizeUrl) {
    std::unique_ptr<DesktopWebview> window;
    try {
        window = createDesktopWebview(true);
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to open the X login window ") % errorText(e),
                   errorTrace(e));
        return false;
    }
    DesktopWebview* raw = window.release();
    _windows.append(raw);
    raw->setNavigationFilter([this, raw](const QUrl& url) { return onNavigation(raw, url); });
    connect(raw, &DesktopWebview::closed, this, [this, raw] {
        if (_windows.contains(raw)) {
            release(raw);
            Q_EMIT closedByUser();
        }
    });
    Q_EMIT isOpenChanged();
    raw->launch(authorizeUrl);
    return true;
}

bool TwitterLoginWindow::onNavigation(DesktopWebview* window, const QUrl& url) {
    if (!_windows.contains(window)) {
        return false;
    }
    Log::info(redirectLine(url));
    if (!isCallbackAddress(url)) {
        return true;
    }
    release(window);
    Q_EMIT callbackCaught(url);
    if (_session) {
        // Started without waiting; the controller logs its own failures.
        _session->twitterLoginData(url);
    }
    return false;
}

void TwitterLoginWindow::release(DesktopWebview* window) {
    _windows.removeAll(window);
    // Closed and deleted after the engine's navigation callback has returned.
    QTimer::singleShot(0, window, [window] {
        window->close();
        window->deleteLater();
    });
    Q_EMIT isOpenChanged();
}

void TwitterLoginWindow::close() {
    const auto windows = _windows;
    for (DesktopWebview* window : windows) {
        release(window);
    }
}

} // namespace norvane
