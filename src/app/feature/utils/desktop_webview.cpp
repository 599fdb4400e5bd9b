#include "feature/utils/desktop_webview.h"

#include "core/async/trigger.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/utils/close_watcher.h"
#include "feature/utils/desktop_webview_result.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"

#include <QCoroSignal>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStringBuilder>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#if defined(QT_WEBENGINEWIDGETS_LIB)
#include <QWebEngineView>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace norvane {

namespace {

constexpr QSize windowSize{1280, 720};
// A shown window (X's login) sits over the main window, narrower than it.
constexpr QSize shownWindowSize{960, 720};
constexpr QPoint hiddenPosition{0, -2000};

QList<DesktopWebview*> liveWebviews;

// A page's large results (megabytes, copied between the engine and us) would otherwise
// come from glibc's heap: once one such block is freed, glibc raises its mmap threshold
// above it, and the heap it then grows stays resident after every later page is gone.
// A fixed threshold keeps such blocks in mappings of their own, returned when freed.
void keepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__)
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
    Q_UNUSED(fixed);
#endif
}

// The program's main window: its first visible Quick window.
QWindow* mainWindow() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible() && window->inherits("QQuickWindow")) {
            return window;
        }
    }
    return nullptr;
}

// Centred on the main window (or its screen), and inside the screen's available area.
void placeOverMainWindow(QWidget& window) {
    QWindow* main = mainWindow();
    QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(shownWindowSize);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = shownWindowSize.boundedTo(area.size());
    const QPoint centre = main ? main->frameGeometry().center() : area.center();
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - size.width()));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - size.height()));
    window.setGeometry(placed);
}

} // namespace

// A hidden page runs whatever the task's address serves, so it is locked down: no
// windows, dialogs, permissions, downloads, local files or schemes other than the
// web's, and no request off the public web and X. A shown page (the X login) keeps the
// engine's defaults.
class DesktopWebview::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, bool lockedDown)
        : QWebEnginePage(profile)
        , _lockedDown(lockedDown) {
        if (!lockedDown) {
            return;
        }
        setUrlRequestInterceptor(WebViewProfile::fence());
        QWebEngineSettings* pageSettings = settings();
        for (const auto attribute :
             {QWebEngineSettings::JavascriptCanOpenWindows,
              QWebEngineSettings::JavascriptCanAccessClipboard,
              QWebEngineSettings::JavascriptCanPaste,
              QWebEngineSettings::LocalContentCanAccessFileUrls,
              QWebEngineSettings::LocalContentCanAccessRemoteUrls,
              QWebEngineSettings::AllowWindowActivationFromJavaScript,
              QWebEngineSettings::ScreenCaptureEnabled, QWebEngineSettings::PluginsEnabled,
              // A refused or failed load leaves the page empty: the engine's own error
              // page is never read as the page's content.
              QWebEngineSettings::ErrorPageEnabled}) {
            pageSettings->setAttribute(attribute, false);
        }
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
        connect(profile, &QWebEngineProfile::downloadRequested, this,
                [this](QWebEngineDownloadRequest* download) {
                    if (download->page() == this) {
                        download->cancel();
                    }
                });
    }

    std::function<bool(const QUrl&)> filter;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (_lockedDown && !isAllowedScheme(url, isMainFrame, type == NavigationTypeTyped)) {
            Log::debug(u"Hidden page refused to open an address of scheme " % url.scheme());
            return false;
        }
        // Frames inside the page, redirects included, go only where the fence allows
        // (the main frame's filter decides for the main frame).
        if (_lockedDown && !isMainFrame &&
            WebViewProfile::fence()->admit(url) != TaskAddressFence::Verdict::allowed) {
            Log::debug(u"Hidden page refused a frame the address " %
                       url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).left(300));
            return false;
        }
        return !isMainFrame || !filter || filter(url);
    }

    QWebEnginePage* createWindow(WebWindowType type) override {
        return _lockedDown ? nullptr : QWebEnginePage::createWindow(type);
    }

    // Dialogs of a hidden page are answered at once and never shown; beforeunload
    // comes as a confirmation too.
    void javaScriptAlert(const QUrl& origin, const QString& message) override {
        if (!_lockedDown) {
            QWebEnginePage::javaScriptAlert(origin, message);
        }
    }

    bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
        return _lockedDown ? false : QWebEnginePage::javaScriptConfirm(origin, message);
    }

    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override {
        return _lockedDown
                   ? false
                   : QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                  int lineNumber, const QString&) override {
        Log::debug(u"Web view console (line " % QString::number(lineNumber) % u"): " % message);
    }

private:
    // The main frame only ever shows web pages, unless the client itself loads a
    // document of its own (typed); frames inside a page may also hold the page's own
    // generated documents.
    static bool isAllowedScheme(const QUrl& url, bool isMainFrame, bool byClient) {
        const QString scheme = url.scheme();
        if (scheme == u"http" || scheme == u"https") {
            return true;
        }
        const bool generated = scheme == u"about" || scheme == u"data" || scheme == u"blob";
        return generated && (!isMainFrame || byClient);
    }

    bool _lockedDown;
};

DesktopWebview::DesktopWebview(bool showWindow, QObject* parent, QWebEngineProfile* profile)
    : QObject(parent)
    , _page(std::make_unique<Page>(profile != nullptr ? profile : WebViewProfile::shared(),
                                   !showWindow)) {
    keepLargeBlocksOutOfTheHeap();
    liveWebviews.append(this);
    connect(_page.get(), &QWebEnginePage::loadStarted, this,
            [this] { _loadState = LoadState::loading; });
    connect(_page.get(), &QWebEnginePage::loadFinished, this,
            [this](bool ok) { _loadState = ok ? LoadState::loaded : LoadState::failed; });
    if (showWindow || canShowWindows()) {
        setVisible(showWindow);
    }
}

DesktopWebview::~DesktopWebview() {
    releasePage();
    liveWebviews.removeOne(this);
}

int DesktopWebview::liveCount() {
    return static_cast<int>(liveWebviews.size());
}

void DesktopWebview::closeAll() {
    const QList<DesktopWebview*> webviews = liveWebviews;
    for (DesktopWebview* webview : webviews) {
        webview->close();
        webview->releasePage();
    }
}

void DesktopWebview::releasePage() {
    // The view goes before its page.
    _window.reset();
    _page.reset();
}

QWebEnginePage* DesktopWebview::page() const {
    return _page.get();
}

bool DesktopWebview::canShowWindows() {
#if defined(QT_WEBENGINEWIDGETS_LIB)
    return true;
#else
    return false;
#endif
}

void DesktopWebview::setVisible(bool visible) {
#if defined(QT_WEBENGINEWIDGETS_LIB)
    if (!_page) {
        return;
    }
    if (!_window) {
        auto view = std::make_unique<QWebEngineView>();
        view->setPage(_page.get());
        view->setWindowTitle(QStringLiteral("Norvane Network"));
        // Only the main window keeps the program running.
        view->setAttribute(Qt::WA_QuitOnClose, false);
        if (visible) {
            // A window of its own, with the desktop's title bar; Escape closes it.
            placeOverMainWindow(*view);
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view.get());
            escape->setContext(Qt::WindowShortcut);
            QObject::connect(escape, &QShortcut::activated, view.get(), &QWidget::close);
        } else {
            view->setWindowFlag(Qt::FramelessWindowHint);
            view->resize(windowSize);
        }
        view->installEventFilter(new CloseWatcher(view.get(), [this] { markClosed(); }));
        _window = std::move(view);
    }
    // A hidden window stays shown to the engine, which would otherwise shrink the
    // viewport to nothing and slow the page's timers, but never reaches the screen.
    _window->hide();
    _window->setAttribute(Qt::WA_DontShowOnScreen, !visible);
    if (!visible) {
        _window->move(hiddenPosition);
    }
    _window->show();
#else
    if (visible) {
        throw NorvaneError(QStringLiteral(
            "This build cannot show web views: the application lacks QtWebEngineWidgets"));
    }
#endif
}

bool DesktopWebview::isVisible() const {
    return _window && _window->isVisible() && !_window->testAttribute(Qt::WA_DontShowOnScreen);
}

void DesktopWebview::launch(const QUrl& url) {
    if (_page) {
        _page->load(url);
    }
}

void DesktopWebview::setNavigationFilter(std::function<bool(const QUrl&)> filter) {
    if (_page) {
        _page->filter = std::move(filter);
    }
}

QCoro::Task<std::optional<QVariant>> DesktopWebview::run(QString script,
                                                         std::chrono::milliseconds deadline) {
    if (!_page) {
        co_return std::nullopt;
    }
    auto result = std::make_shared<std::optional<QVariant>>();
    Trigger done;
    QPointer<Trigger> doneGuard(&done);
    // If the page goes away before answering, the wait ends without a value.
    QObject::connect(_page.get(), &QObject::destroyed, &done, &Trigger::fire);
    _page->runJavaScript(script, [result, doneGuard](const QVariant& value) {
        *result = value;
        if (doneGuard) {
            // Resumed from the event loop, not inside the engine's callback, so the
            // caller may close the page at once.
            QMetaObject::invokeMethod(doneGuard.data(), &Trigger::fire, Qt::QueuedConnection);
        }
    });
    const QPointer<QWebEnginePage> page(_page.get());
    const auto answered = co_await qCoro(&done, &Trigger::fired, deadline);
    if (!page) {
        // The engine answers what it still owed a page it let go with nothing.
        co_return std::nullopt;
    }
    if (!answered) {
        _wedged = true;
        throw PageNotAnswering(QStringLiteral("the page did not answer within ") %
                               QString::number(deadline.count()) % QStringLiteral(" ms"));
    }
    co_return *result;
}

QCoro::Task<std::optional<QString>> DesktopWebview::evaluate(QString script,
                                                             std::chrono::milliseconds deadline) {
    auto running = run(std::move(script), deadline);
    const std::optional<QVariant> value = co_await running;
    if (!value) {
        co_return std::nullopt;
    }
    co_return completionJson(*value);
}

QCoro::Task<std::optional<QString>>
DesktopWebview::evaluateJson(QString expression, std::chrono::milliseconds deadline) {
    auto running = run(jsonReadingScript(expression), deadline);
    const std::optional<QVariant> value = co_await running;
    if (!value) {
        co_return std::nullopt;
    }
    co_return readJsonReading(*value);
}

void DesktopWebview::close() {
    if (_window) {
        _window->close();
    }
    markClosed();
}

void DesktopWebview::markClosed() {
    if (_closed) {
        return;
    }
    _closed = true;
    if (_page) {
        _page->filter = nullptr;
        _page->triggerAction(QWebEnginePage::Stop);
    }
    Q_EMIT closed();
}

std::unique_ptr<DesktopWebview> createDesktopWebview(bool showWindow, QWebEngineProfile* profile) {
    return std::make_unique<DesktopWebview>(showWindow, nullptr, profile);
}

} // namespace norvane
