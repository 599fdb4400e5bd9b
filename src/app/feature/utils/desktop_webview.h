#pragma once

#include "core/async/task.h"
#include "core/error/norvane_error.h"

#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

namespace norvane {

// A script evaluation the page did not answer in time (its script never yields).
class PageNotAnswering : public NorvaneError {
public:
    using NorvaneError::NorvaneError;
};

// How long a script evaluation waits for the page by default.
inline constexpr std::chrono::milliseconds defaultEvaluationDeadline{15000};

// A web-view window of the client, on the shared browser profile unless given another:
// a page in a 1280 × 720 window without title bar. A hidden one is laid out and run like a shown
// one (a full-size viewport, timers at full rate) but is never put on screen; it is
// placed off screen at (0, −2000). Closing it (by the user or by close()) reports
// closed() once.
class DesktopWebview : public QObject {
    Q_OBJECT
public:
    explicit DesktopWebview(bool showWindow, QObject* parent = nullptr,
                            QWebEngineProfile* profile = nullptr);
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
    // or nothing when the page went away first. Throws PageNotAnswering when the page
    // gives no answer within the deadline; the page is then treated as wedged and its
    // renderer is ended when this web view goes.
    QCoro::Task<std::optional<QString>>
    evaluate(QString script, std::chrono::milliseconds deadline = defaultEvaluationDeadline);
    // The value of an expression as JSON text serialised by the page itself, so
    // objects keep their key order ("null" for none or for a value the page cannot
    // serialise), or nothing when the page went away first. Deadline as evaluate().
    QCoro::Task<std::optional<QString>>
    evaluateJson(QString expression,
                 std::chrono::milliseconds deadline = defaultEvaluationDeadline);
    void close();
    bool isClosed() const { return _closed; }

    // Asked for every address the main frame is about to load; false stops the load.
    void setNavigationFilter(std::function<bool(const QUrl&)> filter);

    // Whether this build can show web views.
    static bool canShowWindows();
    // How many web views exist in the process.
    static int liveCount();
    // Closes every web view of the process and lets its page go at once, whoever owns
    // it: at the program's end no page may outlive the browser profile. An evaluation
    // still waiting ends without a value.
    static void closeAll();

Q_SIGNALS:
    void closed();

private:
    class Page;
    enum class LoadState { idle, loading, loaded, failed };
    void markClosed();
    void releasePage();
    QCoro::Task<std::optional<QVariant>> run(QString script, std::chrono::milliseconds deadline);

    std::unique_ptr<Page> _page;
    std::unique_ptr<QWidget> _window;
    LoadState _loadState = LoadState::idle;
    bool _closed = false;
    bool _wedged = false;
};

// A web-view window with the client's settings and the given visibility, on the given
// profile (the shared one when none).
std::unique_ptr<DesktopWebview> createDesktopWebview(bool showWindow = false,
                                                     QWebEngineProfile* profile = nullptr);

} // namespace norvane
