#pragma once

#include "core/async/task.h"
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWebEnginePage;
class QWidget;

namespace norvane {

// A web-view window of the client on the shared browser profile: a page in a
// 1280 × 720 window without title bar. A hidden one is laid out and run like a shown
// one (a full-size viewport, timers at full rate) but is never put on screen; it is
// placed off screen at (0, −2000). Closing it (by the user or by close()) reports
// closed() once.
class DesktopWebview : public QObject {
    Q_OBJECT
public:
    explicit DesktopWebview(bool showWindow, QObject* parent = nullptr);
    ~DesktopWebview() override;

    QWebEnginePage* page() const;
    // Throws NorvaneError when this build cannot show web views (no QtWebEngineWidgets).
    void setVisible(bool visible);
    // Whether the window is on screen.
    bool isVisible() const;
    // Loads an address.
    void launch(const QUrl& url);
    // Whether the last load of the page ended in failure and no other is under way.
    bool loadFailed() const { return _loadState == LoadState::failed; }
    // Runs a script in the page; its completion value as JSON text ("null" for none),
    // or nothing when the page went away first.
    QCoro::Task<std::optional<QString>> evaluate(QString script);
    // The value of an expression as JSON text serialised by the page itself, so
    // objects keep their key order ("null" for none), or nothing when the page went
    // away first. Throws NorvaneError when the page failed to serialise it.
    QCoro::Task<std::optional<QString>> evaluateJson(QString expression);
    void close();
    bool isClosed() const { return _closed; }

    // Asked for every address the main frame is about to load; false stops the load.
    void setNavigationFilter(std::function<bool(const QUrl&)> filter);

    // Whether this build can show web views.
    static bool canShowWindows();
    // How many web views exist in the process.
    static int liveCount();

Q_SIGNALS:
    void closed();

private:
    class Page;
    enum class LoadState { idle, loading, loaded, failed };
    void markClosed();
    QCoro::Task<std::optional<QVariant>> run(QString script);

    std::unique_ptr<Page> _page;
    std::unique_ptr<QWidget> _window;
    LoadState _loadState = LoadState::idle;
    bool _closed = false;
};

// A web-view window with the client's settings and the given visibility.
std::unique_ptr<DesktopWebview> createDesktopWebview(bool showWindow = false);

} // namespace norvane
