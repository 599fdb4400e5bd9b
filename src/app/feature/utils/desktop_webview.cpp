#include "feature/utils/desktop_webview.h"

#include "core/async/trigger.h"
#include "core/error/norvane_error.h"
#include "feature/utils/web_view_profile.h"

#include <QCoroSignal>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#if defined(QT_WEBENGINEWIDGETS_LIB)
#include <QWebEngineView>
#endif

namespace norvane {

namespace {

constexpr QSize windowSize{1280, 720};
constexpr QPoint hiddenPosition{0, -2000};

QString jsonText(const QVariant& value) {
    if (!value.isValid()) {
        return QStringLiteral("null");
    }
    const QByteArray array =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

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
    if (showWindow) {
        setVisible(true);
    }
}

DesktopWebview::~DesktopWebview() {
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
    if (!_window) {
        auto view = std::make_unique<QWebEngineView>();
        view->setPage(_page.get());
        view->setWindowTitle(QStringLiteral("Norvane Network"));
        view->setWindowFlag(Qt::FramelessWindowHint);
        view->resize(windowSize);
        view->installEventFilter(new CloseWatcher(view.get(), [this] { markClosed(); }));
        _window = std::move(view);
    }
    if (!visible) {
        _window->move(hiddenPosition);
    }
    _window->setVisible(visible);
#else
    if (visible) {
        throw NorvaneError(QStringLiteral(
            "This build cannot show web views: the application lacks QtWebEngineWidgets"));
    }
#endif
}

bool DesktopWebview::isVisible() const {
    return _window && _window->isVisible();
}

void DesktopWebview::launch(const QUrl& url) {
    _page->load(url);
}

void DesktopWebview::setNavigationFilter(std::function<bool(const QUrl&)> filter) {
    _page->filter = std::move(filter);
}

QCoro::Task<std::optional<QString>> DesktopWebview::evaluate(QString script) {
    auto result = std::make_shared<std::optional<QString>>();
    Trigger done;
    QPointer<Trigger> doneGuard(&done);
    // If the page goes away before answering, the wait ends without a value.
    QObject::connect(_page.get(), &QObject::destroyed, &done, &Trigger::fire);
    _page->runJavaScript(script, [result, doneGuard](const QVariant& value) {
        *result = jsonText(value);
        if (doneGuard) {
            doneGuard->fire();
        }
    });
    co_await qCoro(&done, &Trigger::fired);
    co_return *result;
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
