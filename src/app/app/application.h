#pragma once

#include "norvane_app_export.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

class QQuickWindow;

namespace norvane {

namespace platform {
class DeepLinks;
}
class TwitterLoginWindow;

// The application's entry point as the host program drives it: the host creates the
// Application, asks it for the main window (hidden; the host places and shows it),
// reports deep links to it and runs it.
class NORVANE_APP_EXPORT Application {
public:
    // Prepares the process: the web engine and the application object. `argc` must
    // outlive the Application.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The entry-point arguments; the application does not read them.
    void setEntryPointArguments(QStringList arguments);

    // The scheme of the client's deep links ("norvanenetwork").
    static QString deepLinkScheme();

    // Where deep links reach the application (QML: the singleton DeepLinks).
    platform::DeepLinks& deepLinks();

    // Composes the services, starts logging and the cloud app platform, and creates the
    // main window with the root view, hidden. Null (with the reason printed) when the
    // window cannot be created.
    QQuickWindow* createMainWindow();

    // The services alone, without any window; false (with the reason printed) when they
    // cannot start. Once: createMainWindow() and execHeadless() call it.
    bool createServices();

    // --headless: to be called before the Application exists, so that it needs no display;
    // `verbose` (--verbose) shows everything on the console, not only the events.
    static void prepareHeadless(bool verbose);
    // --headless: runs the services with no window, signed in with the saved sign-in (or
    // `link`), until a quit or a termination signal; returns the exit code.
    int execHeadless(const QString& link);

    // A command from the command line (from the single-instance socket); `reply` gets the
    // answer, now or once the command is done. Only after createMainWindow().
    void handleControlRequest(const QByteArray& request,
                              std::function<void(const QByteArray&)> reply);

    // How the tray's "Open" shows the main window (the host places and shows it).
    void setWindowOpener(std::function<void()> open);
    // Whether a start asked to be minimised goes into the tray: the tray setting is on
    // and a tray exists. Only after createMainWindow().
    bool startsInTray() const;
    // Calls `restored` once the saved sign-in restored at start proved a whole session
    // (identity and X account), so the home screen replaced the sign-in; never when it did
    // not. Only after createMainWindow().
    void whenSessionRestored(std::function<void()> restored);

    // Runs the event loop until the main window is closed; returns the exit code.
    int exec();
    // After exec(): the user chose to restart into a newly installed version.
    bool restartRequested() const;

private:
    // Closes what the main window leaves open and ends the event loop; once.
    void endWithMainWindow(int exitCode = 0);
    // Pauses scraping while X wants a new sign-in; the login window, where there is one,
    // signs in again.
    void followXSession(TwitterLoginWindow* loginWindow);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace norvane
