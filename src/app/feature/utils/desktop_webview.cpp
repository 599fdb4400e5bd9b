#include "feature/utils/desktop_webview.h"

#include "core/async/trigger.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/utils/desktop_webview_result.h"
#include "feature/utils/web_view_profile.h"

#include <QCoroSignal>
#include <QEvent>
#include <QPointer>
#include <QStringBuilder>
#include <QWebEnginePage>
#include <QWidget>

#if defined(QT_WEBENGINEWIDGETS_LIB)
#include <QWebEngineView>
#endif

namespace norvane {

namespace {

constexpr QSize windowSize{1280, 720};
constexpr QPoint hiddenPosition{0, -2000};

int liveWebviews = 0;

} // namespace

class DesktopWebview::Page : public QWebEnginePage {
public:
    explicit Page(QWebEngineProfile* profile)
        : QWebEnginePage(profile) {}

    std::function<bool(const QUrl&)> filter;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || !filter || filter(url);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                  int lineNumber, const QString&) override {
        Log::debug(u"Web view console (line " % QString::number(lineNumber) % u"): " % message);
    }
};

#if defined(QT_WEBENGINEWIDGETS_LIB)
namespace {

// Reports the user's closing of the window.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QObject* parent, std::function<void()> onClose)
        : QObject(parent)
        , _onClose(std::move(onClose)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            _onClose();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _onClose;
};

} // namespace
#endif

DesktopWebview::DesktopWebview(bool showWindow, QObject* parent)
    : QObject(parent)
    , _page(std::make_unique<Page>(WebViewProfile::shared())) {
    ++liveWebviews;
    connect(_page.get(), &QWebEnginePage::loadStarted, this,
            [this] { _loadState = LoadState::loading; });
    connect(_page.get(), &QWebEnginePage::loadFinished, this,
            [this](bool ok) { _loadState = ok ? LoadState::loaded : LoadState::failed; });
    if (showWindow || canShowWindows()) {
        setVisible(showWindow);
    }
}

DesktopWebview::~DesktopWebview() {
    // The view goes before its page.
    _window.reset();
    _page.reset();
    --liveWebviews;
}

int DesktopWebview::liveCount() {
    return liveWebviews;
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
    if (!_window) {
        auto view = std::make_unique<QWebEngineView>();
        view->setPage(_page.get());
        view->setWindowTitle(QStringLiteral("Norvane Network"));
        view->setWindowFlag(Qt::FramelessWindowHint);
        view->resize(windowSize);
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
    _page->load(url);
}

void DesktopWebview::setNavigationFilter(std::function<bool(const QUrl&)> filter) {
    _page->filter = std::move(filter);
}

QCoro::Task<std::optional<QVariant>> DesktopWebview::run(QString script) {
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
    co_await qCoro(&done, &Trigger::fired);
    co_return *result;
}

QCoro::Task<std::optional<QString>> DesktopWebview::evaluate(QString script) {
    auto running = run(std::move(script));
    const std::optional<QVariant> value = co_await running;
    if (!value) {
        co_return std::nullopt;
    }
    co_return completionJson(*value);
}

QCoro::Task<std::optional<QString>> DesktopWebview::evaluateJson(QString expression) {
    auto running = run(jsonReadingScript(expression));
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
    _page->filter = nullptr;
    _page->triggerAction(QWebEnginePage::Stop);
    Q_EMIT closed();
}

std::unique_ptr<DesktopWebview> createDesktopWebview(bool showWindow) {
    return std::make_unique<DesktopWebview>(showWindow);
}

} // namespace norvane
