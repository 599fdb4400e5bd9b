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

// A web-view window of the client on the shared browser profile: a page, shown in a
// 1280 × 720 window without title bar when visible, kept off screen (0, −2000) when
// hidden. Closing it (by the user or by close()) reports closed() once.
class DesktopWebview : public QObject {
    Q_OBJECT
public:
    explicit DesktopWebview(bool showWindow, QObject* parent = nullptr);
    ~DesktopWebview() override;

    QWebEnginePage* page() const;
    // Throws NorvaneError when this build cannot show web views (no QtWebEngineWidgets).
    void setVisible(bool visible);
    bool isVisible() const;
    // Loads an address.
    void launch(const QUrl& url);
    // Runs a script in the page; its completion value as JSON text ("null" for none),
    // or nothing when the page went away first.
    QCoro::Task<std::optional<QString>> evaluate(QString script);
    void close();
    bool isClosed() const { return _closed; }

    // Asked for every address the main frame is about to load; false stops the load.
    void setNavigationFilter(std::function<bool(const QUrl&)> filter);

    // Whether this build can show web views.
    static bool canShowWindows();

Q_SIGNALS:
    void closed();

private:
    class Page;
    void markClosed();

    std::unique_ptr<Page> _page;
    std::unique_ptr<QWidget> _window;
    bool _closed = false;
};

// A web-view window with the client's settings and the given visibility.
std::unique_ptr<DesktopWebview> createDesktopWebview(bool showWindow = false);

} // namespace norvane
